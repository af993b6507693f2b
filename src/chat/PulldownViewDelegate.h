#pragma once

class PulldownView;

// The owner of a pull header: whether there is anything to load, and when to load it.
class PulldownViewDelegate {
public:
    virtual ~PulldownViewDelegate() = default;
    virtual void onPulldownAction(PulldownView* header) = 0;
    virtual bool shouldPulldownBeActive() = 0;
};
