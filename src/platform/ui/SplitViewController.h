#pragma once

#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <vector>

class BarButtonItem;
class LayoutView;
class PopoverController;
class SplitViewController;

// What a split view tells its delegate when the master pane leaves the screen (portrait) and
// comes back (landscape): the item that opens the master in a popover, to be put on a bar, and
// the popover; and before that popover shows.
class SplitViewControllerDelegate {
public:
    virtual ~SplitViewControllerDelegate() = default;
    virtual void splitViewControllerWillHideViewController(SplitViewController* splitViewController,
                                                           ViewController* master,
                                                           BarButtonItem* barButtonItem,
                                                           PopoverController* popoverController)
    {
    }
    virtual void splitViewControllerWillShowViewController(SplitViewController* splitViewController,
                                                           ViewController* master,
                                                           BarButtonItem* barButtonItem)
    {
    }
    virtual void splitViewControllerPopoverWillPresentViewController(SplitViewController* splitViewController,
                                                                     PopoverController* popoverController,
                                                                     ViewController* master)
    {
    }
};

// Two panes: in landscape the master at the left, as wide as the split position, a one-point
// divider, and the detail filling the rest; in portrait (a window taller than wide) the detail
// alone, the master reached through a bar button item that opens it in a popover (the item
// toggles it). The delegate hears when the master hides (at the first appearance in portrait
// too) and shows again; turning to landscape closes the master's popover first.
class SplitViewController : public ViewController {
public:
    static constexpr qreal kDefaultSplitPosition = 320;
    static constexpr qreal kDividerWidth = 1;
    // Below this much room for the detail pane the master narrows, down to its narrow width:
    // enough for its bar to show a back button, an add button and a title of two short words on
    // its two lines between them, whole.
    static constexpr qreal kDetailRoom = 600;
    static constexpr qreal kNarrowMasterWidth = 224;

    SplitViewController();
    ~SplitViewController() override;

    // Master, then detail; controllers held elsewhere already are left out.
    const std::vector<ViewController::Ptr>& viewControllers() const { return controllers_; }
    void setViewControllers(const std::vector<ViewController::Ptr>& controllers);
    ViewController* masterViewController() const;
    ViewController* detailViewController() const;

    SplitViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(SplitViewControllerDelegate* delegate) { delegate_ = delegate; }

    // The master pane's width.
    qreal splitPosition() const { return splitPosition_; }
    void setSplitPosition(qreal position);
    // Hidden in portrait: then only the popover shows it.
    bool isMasterHidden() const { return masterHidden_.value_or(false); }
    BarButtonItem* barButtonItem() const { return barButtonItem_.get(); }
    PopoverController* masterPopoverController() const { return popover_.get(); }

    void loadView() override;
    // Both panes must agree.
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;

protected:
    std::vector<ViewController*> shownChildViewControllers() const override;
    void willBeginAppearance(bool appearing) override;
    void prepareRotation(InterfaceOrientation orientation) override;

private:
    void placeMaster(InterfaceOrientation orientation);
    void layoutPanes();
    void toggleMasterPopover();

    std::vector<ViewController::Ptr> controllers_;
    SplitViewControllerDelegate* delegate_ = nullptr;
    qreal splitPosition_ = kDefaultSplitPosition;
    std::optional<bool> masterHidden_;
    std::shared_ptr<BarButtonItem> barButtonItem_;
    std::shared_ptr<PopoverController> popover_;
    std::shared_ptr<View> divider_;
};
