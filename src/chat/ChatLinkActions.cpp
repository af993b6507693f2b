/*
 * Carries out the action a tapped segment asks for. performAction either acts at once (opens the
 * URL, shows a place) or stores the link and its position in url_, boxRect_ and boxView_ and shows
 * a sheet whose choices read those members when picked. One sheet is current at a time, so the
 * members describe the last link that opened one. Forwarding waits a moment longer and therefore
 * takes copies.
 */
#include "chat/ChatLinkActions.h"

#include "content/LinkForwarder.h"
#include "content/Segment.h"
#include "content/URLBox.h"
#include "content/URLSegment.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "media/LocationViewController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "screenkit/Navigator.h"
#include "screenkit/WebviewController.h"
#include "shell/Alerts.h"
#include "shell/OpenURLPort.h"
#include "shell/PopoverControllerPelluneCategory.h"

#include <exception>

ChatLinkActions::ChatLinkActions(std::shared_ptr<Navigator> navigator) : navigator_(std::move(navigator)) {}

// A sheet still showing does nothing once this has gone: its choices are bound to lifetime_.
ChatLinkActions::~ChatLinkActions() = default;

void ChatLinkActions::openUrl(const QString& url)
{
    if (url.isEmpty())
        return;
    // A std::exception from opening ends here as a log entry and an alert, and does not reach the
    // code that handled the tap.
    try {
        OpenURLPort::open(QUrl(url));
    } catch (const std::exception& e) {
        // The address stays out of the log, which is uploaded on request.
        Log::error(QStringLiteral("unable to fire URL"), &e);
        Alerts::showError(e);
    }
}

void ChatLinkActions::performAction(const std::shared_ptr<Segment>& segment, const URLBox& box)
{
    if (!segment)
        return;
    switch (segment->tapAction()) {
    case SegmentTap::Nothing:
        return;
    case SegmentTap::OpenUrl:
        openUrl(segment->url());
        return;
    case SegmentTap::ShowLocation:
        showLocation(*segment);
        return;
    case SegmentTap::LinkActions:
        break;
    }
    View* anchor = box.view();
    if (anchor == nullptr)
        return;
    // The older sheet must go before url_ is overwritten: its buttons read url_ when picked and
    // would act on the new link.
    if (sheet_ && sheet_->isVisible())
        sheet_->dismissWithClickedButtonIndex(sheet_->cancelButtonIndex(), false);
    url_ = segment->url();
    boxRect_ = box.rect();
    // Weak, so this reference does not keep the balloon's view alive; forward() checks whether it
    // is still there.
    boxView_ = anchor->weak_from_this();
    sheet_ = std::make_shared<ActionSheet>(segment->text(), static_cast<ActionSheetDelegate*>(nullptr));
    sheet_->addButton(localized("button.webview", "Open"), lifetime_, [this] { WebviewController::open(url_); });
    sheet_->addButton(localized("button.safari", "Open in Browser"), lifetime_, [this] { openUrl(url_); });
    sheet_->addButton(localized("label.forward.doc", "Forward URL"), lifetime_, [this] { forward(); });
    sheet_->addButton(localized("label.copy", "Copy"), lifetime_, [this] {
        Pasteboard::generalPasteboard().setValue(url_, QStringLiteral("public.utf8-plain-text"));
    });
    sheet_->setCancelButtonIndex(sheet_->addButtonWithTitle(localized("button.cancel", "Cancel")));
    PellunePopoverLaunchingNotification.post(sheet_.get());
    sheet_->showFromRect(box.rect(), anchor, true);
}

void ChatLinkActions::forward()
{
    // After the link's sheet has gone, at the same link.
    auto forwarder = LinkForwarder::initWithUrl(url_);
    // Copies, because another link tapped during the 0.3 seconds would overwrite the members.
    const std::weak_ptr<View> view = boxView_;
    const QRectF rect = boxRect_;
    RunLoop::performLater(lifetime_, kForwardDelay, [forwarder, view, rect] {
        ForwardSender sender;
        sender.view = view.lock().get();
        // With the view gone the sender carries neither view nor rect, and the forward still goes
        // ahead.
        if (sender.view != nullptr)
            sender.rect = rect;
        forwarder->handleForward(sender);
    });
}

void ChatLinkActions::showLocation(const Segment& segment)
{
    // A segment of another type gives a null link and so no place; without a place or a navigator
    // nothing is shown.
    const auto* link = dynamic_cast<const URLSegment*>(&segment);
    const std::optional<MapLocation> where = link != nullptr ? link->location() : std::nullopt;
    if (!where || navigator_ == nullptr)
        return;
    Location location;
    location.latitude = where->latitude;
    location.longitude = where->longitude;
    auto viewer = LocationViewController::initWithLocation(location);
    viewer->setTitle(localized("title.location", "Location"));
    navigator_->presentModal(std::make_shared<NavigationController>(viewer),
                             ModalPresentationStyle::PageSheet, nullptr);
}
