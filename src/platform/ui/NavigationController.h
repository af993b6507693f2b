#pragma once

#include "platform/ui/NavigationBar.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

class LayoutView;
class NavigationController;

// What a navigation controller tells its delegate around showing a controller: willShow once the
// controller's view is loaded and before it appears, didShow once it is in place.
class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(NavigationController* navigationController,
                                                            ViewController* viewController, bool animated)
    {
    }
    virtual void navigationControllerDidShowViewController(NavigationController* navigationController,
                                                           ViewController* viewController, bool animated)
    {
    }
};

// A stack of controllers of which the top one shows, under a navigation bar that shows the top
// controller's navigation item with a back button to the one below, and over an optional
// toolbar with the top controller's toolbar items. Pushing slides the new controller in from
// the right, popping slides back. The bar's back button pops. The stack changes at once; with
// animation the callbacks that end a transition come when the views are in place:
// willShow (delegate), viewWillDisappear (old top), viewWillAppear (new top), then
// viewDidDisappear, viewDidAppear, didShow. Controllers are told only while the navigation
// controller itself shows.
//
// A translucent bar (or toolbar) lets the top controller's view run under it; otherwise the view
// fills the space between them.
class NavigationController : public ViewController {
public:
    static constexpr double kTransitionDuration = 0.3;

    explicit NavigationController(const ViewController::Ptr& rootViewController = nullptr);
    ~NavigationController() override;

    const std::vector<ViewController::Ptr>& viewControllers() const { return controllers_; }
    // Controllers already presented or held by another container are left out.
    void setViewControllers(const std::vector<ViewController::Ptr>& controllers, bool animated = false);
    ViewController* topViewController() const;
    // What this controller presents modally, if anything, else the top controller.
    ViewController* visibleViewController() const;

    void pushViewController(const ViewController::Ptr& controller, bool animated);
    // None when only the root is left.
    ViewController::Ptr popViewController(bool animated);
    std::vector<ViewController::Ptr> popToRootViewController(bool animated);
    // Pops the controllers above it; nothing when it is not on the stack.
    std::vector<ViewController::Ptr> popToViewController(const ViewController* controller, bool animated);

    NavigationBar* navigationBar() const { return bar_.get(); }
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    Toolbar* toolbar() const { return toolbar_.get(); }
    // Hidden at first.
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated = false);

    NavigationControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(NavigationControllerDelegate* delegate) { delegate_ = delegate; }

    void loadView() override;
    // The top controller answers.
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;

protected:
    std::vector<ViewController*> shownChildViewControllers() const override;

private:
    class BarDelegate;

    bool accepts(const ViewController::Ptr& controller) const;
    void show(const ViewController::Ptr& from, const ViewController::Ptr& to, bool animated, bool forward);
    void layoutViews();
    QRectF contentFrame();
    void dropStaleViews();

    std::vector<ViewController::Ptr> controllers_;
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<Toolbar> toolbar_;
    std::unique_ptr<BarDelegate> barDelegate_;
    std::shared_ptr<View> container_;
    bool barHidden_ = false;
    bool toolbarHidden_ = true;
    NavigationControllerDelegate* delegate_ = nullptr;
    unsigned transition_ = 0;
};
