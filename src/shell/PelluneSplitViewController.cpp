/*
 * Builds the two-pane root and lets one buddy navigation, buddyNav_, serve both the master pane
 * and a popover. The constructor takes its screens from the ports or falls back to bare ones, then
 * registers for keyboard and popover notices. When the split view hides the master pane, the chats
 * container receives the buddy-list button, whose tap runs popOverBuddyList; when the pane
 * returns, the popover closes and the button is withdrawn. Chat requests go straight to the
 * container, which also answers which chat is visible.
 */
#include "shell/PelluneSplitViewController.h"

#include "foundation/Log.h"
#include "foundation/Util.h"
#include "platform/core/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/View.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/ChatControllerInterface.h"
#include "shell/ChatScreensPort.h"
#include "shell/ContactScreensPort.h"
#include "shell/KeyboardGeometry.h"
#include "shell/PelluneDelegate.h"
#include "shell/PelluneNavigationController.h"
#include "shell/PlaceholderChatsContainer.h"
#include "shell/PopoverControllerPelluneCategory.h"

namespace {

// A titled, empty screen in the theme's colour for a pane whose screen does not exist yet.
class PlaceholderScreen : public ViewController {
public:
    explicit PlaceholderScreen(const QString& title) { setTitle(title); }
    void viewDidLoad() override
    {
        view()->setBackgroundColor(BackgroundsAndColors::instance()->plainTableBackgroundColor);
    }
};

// A null screen, whether the port was missing or returned nothing, becomes an empty titled one, so
// callers can push the result without checking it.
std::shared_ptr<ViewController> orPlaceholder(std::shared_ptr<ViewController> screen, const char* key,
                                              const char* title)
{
    if (screen)
        return screen;
    return std::make_shared<PlaceholderScreen>(
        Util::localizedString(QLatin1String(key), QLatin1String(title)));
}

bool isLandscape(const ViewController& controller)
{
    return interfaceOrientationIsLandscape(controller.interfaceOrientation());
}

} // namespace

PelluneSplitViewController::PelluneSplitViewController()
{
    setSplitPosition(kMasterWidth);

    ContactScreensPort* contacts = ContactScreensPort::current();
    buddyNav_ = std::make_shared<PelluneNavigationController>(
        orPlaceholder(contacts ? contacts->buddyListGroupsController() : nullptr, "label.groups", "Groups"));
    // Pushed above the groups without animation, so the buddy list is on top from the start and
    // going back leads to the groups.
    buddyNav_->pushViewController(
        orPlaceholder(contacts ? contacts->buddyListController() : nullptr, "label.buddies", "Buddies"),
        false);

    ChatScreensPort* chats = ChatScreensPort::current();
    // Null can come from a missing port or from makeChatsContainer itself; both end in the
    // placeholder. From here on chatsContainer_ is set, which the other methods rely on when they
    // dereference it unchecked.
    chatsContainer_ = chats ? chats->makeChatsContainer() : nullptr;
    if (!chatsContainer_)
        chatsContainer_ = std::make_shared<PlaceholderChatsContainer>();

    setViewControllers({buddyNav_, chatsContainer_->viewController().shared_from_this()});
    setDelegate(this);

    const auto action = [this](BarButtonItem*) { popOverBuddyList(); };
    const Image image = Image::named(QStringLiteral("tab_buddies.png"));
    // Without the image the button shows the localized title instead; both forms run the same
    // action.
    if (image.isNull())
        buddyListButton_ = std::make_shared<BarButtonItem>(
            Util::localizedString(QStringLiteral("label.buddies"), QStringLiteral("Buddies")),
            BarButtonItemStyle::Plain, action, lifetime());
    else
        buddyListButton_ =
            std::make_shared<BarButtonItem>(image, BarButtonItemStyle::Plain, action, lifetime());

    const std::pair<Notice<KeyboardChange>, PopoveredNav::KeyboardNotice> notices[] = {
        {KeyboardWillHideNotification, PopoveredNav::KeyboardNotice::WillHide},
        {KeyboardWillShowNotification, PopoveredNav::KeyboardNotice::WillShow},
        {KeyboardDidHideNotification, PopoveredNav::KeyboardNotice::DidHide},
        {KeyboardDidShowNotification, PopoveredNav::KeyboardNotice::DidShow},
    };
    // The init-capture copies the enum into the lambda: C++17 does not allow a structured binding
    // to be captured by its plain name, and the table itself is gone once the constructor returns.
    for (const auto& [keyboardNotice, notice] : notices)
        keyboardNotice.observe(lifetime(), {}, [this, notice = notice](const KeyboardChange& change) {
            onKeyboardNotice(change, notice);
        });
    PellunePopoverLaunchingNotification.observe(lifetime(), {},
                                                [this](const Notification& n) { onPopoverLaunching(n); });
}

PelluneSplitViewController::~PelluneSplitViewController()
{
    // Closed here, without animation, while the members the popover works with still exist; they
    // are destroyed only after this body.
    if (blPopover_ && blPopover_->isPopoverVisible())
        blPopover_->dismissPopover(false);
}

void PelluneSplitViewController::showChatController(
    const std::shared_ptr<ChatControllerInterface>& controller, ViewController* from)
{
    chatsContainer_->showChatController(controller, from);
}

std::shared_ptr<ChatControllerInterface> PelluneSplitViewController::visibleChatController() const
{
    return chatsContainer_->visibleChatController();
}

bool PelluneSplitViewController::isInVisiblePopover(const ViewController* controller) const
{
    return controller != nullptr && PopoveredNav::currentPopover(*controller) != nullptr;
}

// The first matching test decides: the delegate's known screens, then chats, then the view tree.
// Without a delegate the known screens get no special treatment and fall through to the later
// tests.
bool PelluneSplitViewController::isVisibleViewController(const ViewController* controller)
{
    if (controller == nullptr)
        return false;
    const PelluneDelegate* delegate = pellune();
    if (delegate != nullptr) {
        if (controller == delegate->multiChatController())
            return true;
        // In landscape the orientation alone settles it, since the master pane shows then; in
        // portrait the list counts only while it sits in a popover.
        if (controller == delegate->buddyListController())
            return isLandscape(*this) || isInVisiblePopover(controller);
        if (controller == delegate->accountListController())
            return isInVisiblePopover(controller);
    }
    // A chat counts only if it is the container's current one. The addresses compared are both
    // ViewController pointers, because the ChatControllerInterface part of the same object can lie
    // at a different address.
    if (dynamic_cast<const ChatControllerInterface*>(controller) != nullptr) {
        const std::shared_ptr<ChatControllerInterface> visible = visibleChatController();
        return visible && &visible->viewController() == controller;
    }
    // Both loaded checks come before view(), which would otherwise create a view merely to answer
    // the question.
    return isViewLoaded() && controller->isViewLoaded() &&
           const_cast<ViewController*>(controller)->view()->isDescendantOfView(view().get());
}

void PelluneSplitViewController::popOverBuddyList()
{
    if (blPopover_ && blPopover_->isPopoverVisible()) {
        blPopover_->dismissPopover(true);
        return;
    }
    // The popover is created on the first opening and kept; later openings reuse it and hand it
    // buddyNav_ again.
    if (!blPopover_)
        blPopover_ =
            PopoverControllerPelluneCategory::initWithNavigationControllerAndResizeContentView(buddyNav_);
    else
        blPopover_->setContentViewController(buddyNav_);
    PopoverControllerPelluneCategory::presentPopoverFromBarButtonItemAndUpdateContentSize(
        *blPopover_, buddyListButton_.get(), PopoverArrowDirectionAny);
}

void PelluneSplitViewController::onPopoverLaunching(const Notification& notification)
{
    if (!blPopover_ || !blPopover_->isPopoverVisible())
        return;
    // The buddy-list popover's own launch is told apart by object identity; without this test its
    // own notice could close it while it shows.
    if (notification.object().identity() == static_cast<const void*>(blPopover_.get()))
        return;
    blPopover_->dismissPopover(true);
}

void PelluneSplitViewController::onKeyboardNotice(const KeyboardChange& change,
                                                  PopoveredNav::KeyboardNotice notice)
{
    // The geometry is updated in either orientation, so this stands before the landscape test that
    // limits forwarding to the buddy navigation.
    if (notice == PopoveredNav::KeyboardNotice::WillShow)
        KeyboardGeometry::notifyOnKBWillShow(change);
    // In portrait the buddy navigation is not on screen (or sits in its popover).
    if (isLandscape(*this))
        PopoveredNav::tell(buddyNav_->visibleViewController(), notice);
}

void PelluneSplitViewController::splitViewControllerWillHideViewController(SplitViewController*,
                                                                           ViewController*, BarButtonItem*,
                                                                           PopoverController*)
{
    // The container gets this class's own button, not the one the split view passes in, so a tap
    // goes through popOverBuddyList.
    chatsContainer_->showPopoverButtonItem(buddyListButton_);
    // onKeyboardNotice forwards nothing in portrait. If the keyboard was up in landscape, the
    // buddy screen would miss its later hide notice, so it is told now that the keyboard is gone.
    PopoveredNav::tell(buddyNav_->visibleViewController(), PopoveredNav::KeyboardNotice::DidHide);
}

void PelluneSplitViewController::splitViewControllerWillShowViewController(SplitViewController*,
                                                                           ViewController*, BarButtonItem*)
{
    // The buddy navigation goes back into its pane: the popover must not keep showing it.
    if (blPopover_ && blPopover_->isPopoverVisible())
        blPopover_->dismissPopover(false);
    chatsContainer_->removePopoverButtonItem();
}

void PelluneSplitViewController::splitViewControllerPopoverWillPresentViewController(SplitViewController*,
                                                                                     PopoverController*,
                                                                                     ViewController*)
{
    Log::debug(QStringLiteral("popoverController willPresentViewController Called"));
}
