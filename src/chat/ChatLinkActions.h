#pragma once

#include "content/SegmentActionPort.h"
#include "platform/core/Lifetime.h"
#include "platform/ui/ActionSheet.h"

#include <QUrl>

#include <memory>

class Navigator;
class Segment;
class URLBox;

// What a tapped link in a balloon does: a web link opens a sheet at the link (the in-app
// browser, the desktop's browser, forwarding, copy); a location link shows the location; an
// e-mail address, or a map link without usable coordinates, goes straight to the application to
// open.
class ChatLinkActions : public SegmentActionPort {
public:
    // A map link's place shows through the navigator; without one a map link shows nothing.
    explicit ChatLinkActions(std::shared_ptr<Navigator> navigator);
    ~ChatLinkActions() override;

    void performAction(const std::shared_ptr<Segment>& segment, const URLBox& box) override;
    static constexpr double kForwardDelay = 0.3;

    // The sheet of the last web link, while it shows.
    ActionSheet* sheet() const { return sheet_ && sheet_->isVisible() ? sheet_.get() : nullptr; }

    // The base action: the application opens the URL; a failure is shown.
    static void openUrl(const QString& url);

private:
    void forward();
    void showLocation(const Segment& segment);

    const std::shared_ptr<Navigator> navigator_;
    QString url_;
    // Where the sheet points, for the forwarding sheet that follows it.
    QRectF boxRect_;
    std::weak_ptr<View> boxView_;
    std::shared_ptr<ActionSheet> sheet_;
    Lifetime lifetime_;
};
