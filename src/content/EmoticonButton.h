#pragma once

#include "platform/ui/Button.h"

#include <memory>

class Emoticon;
class EmoticonsPicker;

// One picture of the emoticon picker. Pressing it (or sliding back onto it) shows its first code
// and picture in the panel; sliding off or letting go outside takes them away; letting go on it
// types the code and a blank into the chat input on screen.
class EmoticonButton : public Button {
public:
    // The parent is not held.
    EmoticonButton(std::shared_ptr<Emoticon> emoticon, EmoticonsPicker* parent);
    ~EmoticonButton() override;

    const std::shared_ptr<Emoticon>& emoticon() const { return emoticon_; }
    // The picture as it is, and scaled into 32 by 32 points while pressed.
    void setEmoticon(std::shared_ptr<Emoticon> emoticon);

    void highlighted();
    void cancelled();
    void clicked();

private:
    std::shared_ptr<Emoticon> emoticon_;
    EmoticonsPicker* parent_;
};
