/*
 * Turns a tap on a drawn link into the segment's action, asking first when the segment supplies a
 * prompt. promptOpenUrl either runs the action at once or shows an alert with the box as its
 * delegate, and the dismissal callback then runs or drops the action.
 */
#include "content/URLBox.h"

#include "content/Segment.h"
#include "content/SegmentActionPort.h"
#include "foundation/Log.h"
#include "foundation/Util.h"
#include "platform/ui/View.h"

URLBox::URLBox(const QRectF& rect, std::shared_ptr<Segment> segment, View* view)
    : rect_(rect), segment_(std::move(segment)), rawView_(view)
{
    if (view != nullptr)
        view_ = view->weak_from_this();
    // Recorded now, because later an expired view_ alone could not tell a destroyed view from one
    // that was never shared.
    shared_ = !view_.expired();
}

URLBox::~URLBox() = default;

View* URLBox::view() const
{
    // A view made without std::make_shared cannot be watched; it is taken as given.
    return shared_ && view_.expired() ? nullptr : rawView_;
}

QString URLBox::url() const
{
    return segment_ ? segment_->url() : QString();
}

void URLBox::promptOpenUrl()
{
    if (!segment_)
        return;
    QString title;
    QString text;
    if (!segment_->getPromptTitle(&title, &text)) {
        runAction();
        return;
    }
    // lock() gives null for a box without a shared owner, where shared_from_this() would throw.
    self_ = weak_from_this().lock();
    auto alert = std::make_shared<AlertView>(
        title, text, this, Util::localizedString(QStringLiteral("button.no"), QStringLiteral("No")),
        QStringList{Util::localizedString(QStringLiteral("button.yes"), QStringLiteral("Yes"))});
    alert->show();
}

void URLBox::alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex)
{
    // Moving self_ out ends the box's ownership of itself, while the local keeps it alive until
    // this method returns, runAction included.
    const std::shared_ptr<URLBox> keep = std::move(self_);
    if (buttonIndex == alertView->cancelButtonIndex()) {
        // The address stays out of the log, which is uploaded on request.
        Log::debug([&] {
            return QStringLiteral("URL navigation canceled, %1")
                .arg(QString::fromLatin1(segment_->className()));
        });
        return;
    }
    runAction();
}

void URLBox::runAction()
{
    if (SegmentActionPort* port = SegmentActionPort::current()) {
        port->performAction(segment_, *this);
        return;
    }
    Log::debug([&] {
        return QStringLiteral("no action for a tapped %1").arg(QString::fromLatin1(segment_->className()));
    });
}
