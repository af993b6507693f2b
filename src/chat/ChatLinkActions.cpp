#include "chat/ChatLinkActions.h"

#include "content/Segment.h"
#include "content/URLBox.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Pasteboard.h"
#include "shell/GUIUtil.h"
#include "shell/OpenURLPort.h"
#include "shell/PopoverControllerPelluneCategory.h"

#include <exception>

namespace {

QString localized(const char* key, const char* english)
{
    return Util::localizedString(QLatin1String(key), QLatin1String(english));
}

} // namespace

ChatLinkActions::ChatLinkActions() = default;

ChatLinkActions::~ChatLinkActions()
{
    if (sheet_)
        sheet_->setDelegate(static_cast<ActionSheetDelegate*>(nullptr));
}

void ChatLinkActions::openUrl(const QString& url)
{
    if (url.isEmpty())
        return;
    try {
        OpenURLPort::open(QUrl(url));
    } catch (const std::exception& e) {
        // The address stays out of the log, which is uploaded on request.
        if (Log::isErrorEnabled())
            Log::error(QStringLiteral("unable to fire URL"), &e);
        GUIUtil::showError(e);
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
        if (Log::isInfoEnabled())
            Log::info(QStringLiteral("location link: no location screen yet"));
        return;
    case SegmentTap::LinkActions:
        break;
    }
    View* anchor = box.view();
    if (anchor == nullptr)
        return;
    if (sheet_) {
        sheet_->setDelegate(static_cast<ActionSheetDelegate*>(nullptr));
        if (sheet_->isVisible())
            sheet_->dismissWithClickedButtonIndex(sheet_->cancelButtonIndex(), false);
    }
    url_ = segment->url();
    sheet_ = std::make_shared<ActionSheet>(
        segment->text(), static_cast<ActionSheetDelegate*>(this), localized("button.cancel", "Cancel"),
        QString(),
        QStringList{localized("button.safari", "Open in Safari"), localized("label.copy", "Copy")});
    NotificationCenter::defaultCenter().post(PellunePopoverLaunchingNotification, sheet_.get());
    sheet_->showFromRect(box.rect(), anchor, true);
}

void ChatLinkActions::actionSheetClickedButtonAtIndex(ActionSheet* sheet, int buttonIndex)
{
    if (sheet == nullptr || buttonIndex < 0 || buttonIndex >= sheet->numberOfButtons() ||
        buttonIndex == sheet->cancelButtonIndex())
        return;
    const QString title = sheet->buttonTitleAtIndex(buttonIndex);
    if (title == localized("button.safari", "Open in Safari"))
        openUrl(url_);
    else if (title == localized("label.copy", "Copy"))
        Pasteboard::generalPasteboard().setValue(url_, QStringLiteral("public.utf8-plain-text"));
}
