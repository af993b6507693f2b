#pragma once

#include "platform/ui/TableViewController.h"

#include <QList>
#include <QString>

#include <memory>

class AddressBookRecord;
class PeoplePickerNavigationController;

// The first screen of a people picker: every card of the address book by name, read again each
// time the screen is about to show, so cards added meanwhile are there.
class PeopleListController : public TableViewController {
public:
    static constexpr double kRowHeight = 44;

    // The picker holds this screen.
    explicit PeopleListController(PeoplePickerNavigationController* picker);
    ~PeopleListController() override;

    // What a row shows for a card: its name, else its organisation, else "No Name".
    static QString displayName(const AddressBookRecord& record);
    const QList<std::shared_ptr<AddressBookRecord>>& people() const { return people_; }
    void reloadPeople();

    void viewWillAppear(bool animated) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView,
                                                      const IndexPath& indexPath) override;

private:
    PeoplePickerNavigationController* picker_;
    QList<std::shared_ptr<AddressBookRecord>> people_;
};
