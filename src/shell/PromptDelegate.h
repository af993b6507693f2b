#pragma once

class PromptAlertView;

// What a prompt tells when it goes: the OK button, or the cancel button (also a cancel from code).
class PromptDelegate {
public:
    virtual ~PromptDelegate() = default;
    virtual void promptCompleted(PromptAlertView* prompt) = 0;
    virtual void promptCancelled(PromptAlertView* prompt) = 0;
};
