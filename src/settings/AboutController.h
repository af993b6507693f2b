#pragma once

#include "platform/ui/AlertView.h"
#include "shell/UITableViewPelluneController.h"

#include <memory>
#include <vector>

class ActionCell;
class ActivityIndicator;
class Navigator;

// The about screen: the version, the operating system and the device id; a review prompt, a
// mail recommending the client, the support page, sending the client's log to the relay server
// (once the user agreed to what it holds), the support mail address and the maker's web site; a legal line
// under the table. The log goes through the session the navigator lends.
class AboutController : public UITableViewPelluneController, public AlertViewDelegate {
public:
    explicit AboutController(std::shared_ptr<Navigator> navigator);
    ~AboutController() override;

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation) override;
    // Rebuilds the rows; the send-log row, its spinner and the footer are made once.
    void buildCells();

    const std::vector<std::vector<std::shared_ptr<TableViewCell>>>& sections() const { return sections_; }
    ActionCell* sendLogCell() const { return sendLogCell_.get(); }
    ActivityIndicator* spinnerOnSendLog() const { return spinnerOnSendLog_.get(); }
    View* legalFooter() const { return legalFooter_.get(); }

    int numberOfSectionsInTableView(TableView* table) override { return int(sections_.size()); }
    int numberOfRowsInSection(TableView* table, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    QString titleForHeaderInSection(TableView* table, int section) override;
    double heightForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    double heightForFooterInSection(TableView* table, int section) override;
    std::shared_ptr<View> viewForFooterInSection(TableView* table, int section) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;

    void review();
    void tellAFriend();
    void doHelp();
    // Asks first, saying what the log holds; the log goes only on Send.
    void sendLog();
    void sendLogNow();
    // Stops the spinner and tells whether the log went.
    void onSendLogDone(bool succeeded);
    void emailSupport();
    void gotoPelluneWebsite();

    void alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex) override;

private:
    void reloadForWidth();

    const std::shared_ptr<Navigator> navigator_;
    std::vector<std::vector<std::shared_ptr<TableViewCell>>> sections_;
    std::shared_ptr<ActionCell> sendLogCell_;
    std::shared_ptr<ActivityIndicator> spinnerOnSendLog_;
    std::shared_ptr<View> legalFooter_;
    qreal heightsWidth_ = 0;
};
