#pragma once

#include "content/EmoticonsData.h"

// The emoticon tables of the messaging services. Each table is built on first use and kept for
// the life of the process; services that share a table get the same object.
class Emoticons {
public:
    // The table of a service number: 0 and 2 aim, 1 gtalk, 4 msn, 5 msim, 7 yahoo, 8 fbim, and
    // the full table for every other number.
    static const EmoticonsData& emoticons(int service);

    static const EmoticonsData& allEmoticons();
    static const EmoticonsData& aimEmoticons();
    static const EmoticonsData& gtalkEmoticons();
    static const EmoticonsData& msnEmoticons();
    static const EmoticonsData& yahooEmoticons();
    static const EmoticonsData& msimEmoticons();
    static const EmoticonsData& fbimEmoticons();
};
