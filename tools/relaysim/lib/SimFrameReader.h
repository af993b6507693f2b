#pragma once

#include "SimFrame.h"

// Cuts whole frames from the front of a receive buffer; a partial frame stays for later.
class SimFrameReader {
public:
    enum class Result { NeedMore, Frame, BadMagic, TooLarge };

    // A call body beyond this is refused: nothing the client sends comes near it.
    static constexpr quint32 kMaxBody = 32u * 1024u * 1024u;

    // On Frame the frame's bytes are removed from the buffer; otherwise it is left as it is.
    static Result read(QByteArray& buffer, SimFrame& frame);
};
