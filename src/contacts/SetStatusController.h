#pragma once

#include "platform/ui/IndexPath.h"
#include "shell/EditTextDelegate.h"
#include "shell/UITableViewPelluneController.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class Navigator;
class StatusRow;
class UserAccount;

// Chooses the presence of one own account, or of all IM accounts: offline, available, away, busy
// or invisible, the middle three with the standard text or a message of the user's own. Offline
// accounts sign on with the chosen presence, online ones change it, Offline signs them off. The
// user's messages are kept per presence in the archive "pelluneIMCustomStatus", in the profile's
// archives the navigator lends.
class SetStatusController : public UITableViewPelluneController, public EditTextDelegate {
public:
    using Rows = QList<std::shared_ptr<StatusRow>>;

    static constexpr double kRowHeight = 40;
    static constexpr double kCloseDelay = 0.5;
    static constexpr double kSelectNewRowDelay = 0.3;
    static constexpr double kSpinnerDelay = 1.0;
    static inline const QString kArchiveName = QStringLiteral("pelluneIMCustomStatus");

    // Without an account the screen sets the status of all IM accounts.
    SetStatusController(const std::shared_ptr<UserAccount>& account, bool modal,
                        std::shared_ptr<Navigator> navigator);
    ~SetStatusController() override;

    const std::shared_ptr<UserAccount>& userAccount() const { return userAccount_; }
    // Answers false when the change could not be asked for (the mark stays).
    bool doSetStatus(const StatusRow& row);
    void doEditCustomStatus(const std::shared_ptr<StatusRow>& row, const IndexPath& path);
    void saveCustomStatuses();
    void loadCustomStatuses();
    void checkSelectedPath();
    std::optional<IndexPath> findMatchingPath(std::int32_t mode, const QString& statusMessage) const;
    const std::optional<IndexPath>& selectedRowIndexPath() const { return selectedRowIndexPath_; }
    std::shared_ptr<StatusRow> statusRow(const IndexPath& path) const;
    const Rows& customAvailableRows() const { return customAvailableRows_; }
    const Rows& customAwayRows() const { return customAwayRows_; }
    const Rows& customBusyRows() const { return customBusyRows_; }
    bool isModal() const { return modal_; }

    void doEdit();
    void doneEdit();
    void close();
    void doCancelModal();
    std::vector<IndexPath> getPlaceHolderPaths() const;
    void onLoginFinished();

    bool editTextSaved(EditTextController* editor, const QString& savedText) override;
    bool editTextCancelled(EditTextController* editor) override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void didReceiveMemoryWarning() override;

    int numberOfSectionsInTableView(TableView* tableView) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView,
                                                      const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    bool canEditRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView* tableView,
                                                            const IndexPath& indexPath) override;
    void commitEditingStyle(TableView* tableView, TableViewCellEditingStyle style,
                            const IndexPath& indexPath) override;
    void didEndEditingRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

private:
    // The saved list, and its section, of a presence mode.
    Rows& listForMode(std::int32_t mode);
    static int sectionForMode(std::int32_t mode);
    const Rows* listForSection(int section) const;
    const std::shared_ptr<StatusRow>& standardRowForSection(int section) const;
    bool isPlaceholderPath(const IndexPath& path) const;
    void styleCell(TableViewCell& cell, const StatusRow& row, bool marked) const;
    void chooseRow(const IndexPath& path);
    void reloadTable();

    std::shared_ptr<UserAccount> userAccount_;
    const std::shared_ptr<Navigator> navigator_;
    std::shared_ptr<StatusRow> offlineRow_;
    std::shared_ptr<StatusRow> availableRow_;
    std::shared_ptr<StatusRow> awayRow_;
    std::shared_ptr<StatusRow> busyRow_;
    std::shared_ptr<StatusRow> invisibleRow_;
    Rows customAvailableRows_;
    Rows customAwayRows_;
    Rows customBusyRows_;
    std::optional<IndexPath> selectedRowIndexPath_;
    bool modal_;
    bool editMode_ = false;
    bool loaded_ = false;
};
