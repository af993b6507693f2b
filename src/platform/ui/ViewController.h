#pragma once

#include "platform/core/Lifetime.h"
#include "platform/ui/ControllerTypes.h"
#include "platform/ui/Responder.h"

#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class BarButtonItem;
class ModalHostView;
class NavigationController;
class NavigationItem;
class PopoverController;
class SplitViewController;
class View;
class Window;

// Manages one screen: its view (made on first use), its title and the items it shows in a
// navigation bar and a toolbar, its editing state, the size it wants in a popover, and what it
// presents modally. Controllers are shared objects: make them with std::make_shared. Containers
// (navigation and split view controllers, modal presentations, popovers and the window's root)
// hold the controllers they show and tell them, in the tablet's order, when their views appear
// and disappear and when the window turns: viewWillAppear before the view shows, viewDidAppear
// once it is in place (after any animation), and the same for disappearing.
//
// The interface orientation follows the window's shape: a window taller than wide is portrait.
// When the window changes shape its root controller is asked whether it turns along
// (shouldAutorotateToInterfaceOrientation); if so it and the controllers it shows hear
// willRotate before the views take the new shape and didRotate after.
class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    using Ptr = std::shared_ptr<ViewController>;
    using Items = std::vector<std::shared_ptr<BarButtonItem>>;

    // The width and height the tablet gives a controller in a popover unless it asks otherwise.
    static QSizeF defaultContentSizeForViewInPopover() { return QSizeF(320, 1100); }
    // How long the window's turn between the two rotation callbacks is said to take.
    static constexpr double kRotationDuration = 0.4;

    ViewController();
    ~ViewController() override;

    // The view, loaded on first use: loadView, then viewDidLoad.
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // A view of one's own, with this controller as its next responder. None lets the view go
    // without viewDidUnload; the next use loads it again.
    void setView(const std::shared_ptr<View>& view);
    // Makes the view; the default is a plain view of the screen's size that follows its
    // superview's size.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    // Memory runs short (MemoryWarningNotification): a loaded view that is in no window is let
    // go, then viewDidUnload.
    virtual void didReceiveMemoryWarning();

    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    // For containers: the view is about to appear (or disappear); then, once it has, the end.
    // The controller and the controllers it shows hear the matching callback; a step that
    // repeats the state it is in is ignored, so each callback comes once per transition.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // Appeared, or on its way.
    bool isShowing() const;

    const QString& title() const { return title_; }
    // Also the navigation item's title.
    virtual void setTitle(const QString& title);
    NavigationItem* navigationItem();
    std::shared_ptr<NavigationItem> navigationItemPtr();
    // What a navigation controller shows in its toolbar while this controller is on top.
    const Items& toolbarItems() const { return toolbarItems_; }
    void setToolbarItems(const Items& items, bool animated = false);

    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    // An item titled "Edit" that turns editing on, then "Done" (done style) that turns it off.
    std::shared_ptr<BarButtonItem> editButtonItem();

    // The size the controller's view wants in a popover. A change while the controller shows in
    // a popover resizes it.
    QSizeF contentSizeForViewInPopover() const { return contentSizeForViewInPopover_; }
    void setContentSizeForViewInPopover(const QSizeF& size);

    InterfaceOrientation interfaceOrientation() const;
    // Every orientation by default: a desktop window can take any shape.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) { return true; }
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration) {}
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation) {}
    // For the window and containers: the rotation callbacks for this controller and those it
    // shows.
    void rotationWillBegin(InterfaceOrientation orientation, double duration);
    void rotationDidEnd(InterfaceOrientation fromOrientation);

    // The container that holds this controller, or the controller that presented it modally.
    ViewController* parentViewController() const { return parent_; }
    // The controller this one presents modally, if any.
    ViewController* modalViewController() const { return modal_.get(); }
    // The nearest navigation (split view) controller among this one and its parents.
    NavigationController* navigationController() const;
    SplitViewController* splitViewController() const;

    ModalPresentationStyle modalPresentationStyle() const { return modalStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { modalStyle_ = style; }
    // Shows the controller over this one by its presentation style, sliding up when animated;
    // from the top of the chain when this one presents already. A controller that is presented
    // or held by a container already is refused.
    void presentModalViewController(const Ptr& controller, bool animated);
    // Dismisses what this controller presents (with anything presented above it); asked of a
    // presented controller, or of one inside it, it dismisses that presentation. Nothing
    // happens when there is none.
    void dismissModalViewController(bool animated);

    // Pending calls die with the controller (RunLoop::performLater with this lifetime).
    const Lifetime& lifetime() const { return lifetime_; }
    // Runs the call after the delay unless the controller has gone; a call made again with the
    // same key before the first ran replaces it, so two quick taps close a screen once.
    void performLater(const QString& key, double delaySeconds, std::function<void()> call);

    Responder* nextResponder() const override;
    // Return does what the bar's default button does (Done, Save, or an item of the done
    // style) when it is enabled; Escape what Cancel does, or Back in a navigation controller.
    bool keyPressed(const KeyPress& key) override;

protected:
    // The controllers whose views show inside this one's now: they hear of appearance and
    // rotation along with it.
    virtual std::vector<ViewController*> shownChildViewControllers() const { return {}; }
    // For containers: an appearance transition begins (before the controller's own callback),
    // or the window is about to turn (after willRotate, before the shown children hear of it).
    virtual void willBeginAppearance(bool appearing) {}
    virtual void prepareRotation(InterfaceOrientation orientation) {}
    // A controller this one holds.
    static void adoptChild(ViewController* parent, ViewController* child);
    static void releaseChild(ViewController* child);

private:
    friend class PopoverController;

    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    void dismissPresented(bool animated);
    Window* presentationWindow() const;

    std::shared_ptr<View> view_;
    QString title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    Items toolbarItems_;
    std::shared_ptr<BarButtonItem> editButtonItem_;
    bool editing_ = false;
    QSizeF contentSizeForViewInPopover_ = defaultContentSizeForViewInPopover();
    Appearance appearance_ = Appearance::Disappeared;
    bool transitionAnimated_ = false;

    ViewController* parent_ = nullptr;
    Ptr modal_;
    bool presented_ = false; // parent_ presents this one
    ModalPresentationStyle modalStyle_ = ModalPresentationStyle::FullScreen;
    std::shared_ptr<ModalHostView> modalHost_;
    // What had the keys when this one was presented: it has them again when this one goes.
    std::weak_ptr<View> keysBeforePresented_;
    PopoverController* popover_ = nullptr; // the popover showing this controller as its content

    Lifetime lifetime_;
};
