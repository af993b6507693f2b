#pragma once

#include "content/SegmentActionPort.h"
#include "platform/ui/ActionSheet.h"

#include <QUrl>

#include <memory>

class Segment;
class URLBox;

// What a tapped link in a balloon does: a web link opens a sheet at the link to open it in the
// desktop's browser or copy it; an e-mail address, or a map link without usable coordinates,
// goes straight to the application to open. The in-app browser, forwarding and the location
// screen come with their screens; until then the sheet leaves them out and a location opens
// nothing.
class ChatLinkActions : public SegmentActionPort, private ActionSheetDelegate {
public:
    ChatLinkActions();
    ~ChatLinkActions() override;

    void performAction(const std::shared_ptr<Segment>& segment, const URLBox& box) override;
    // The sheet of the last web link, while it shows.
    ActionSheet* sheet() const { return sheet_ && sheet_->isVisible() ? sheet_.get() : nullptr; }

    // The base action: the application opens the URL; a failure is shown.
    static void openUrl(const QString& url);

private:
    void actionSheetClickedButtonAtIndex(ActionSheet* sheet, int buttonIndex) override;

    QString url_;
    std::shared_ptr<ActionSheet> sheet_;
};
