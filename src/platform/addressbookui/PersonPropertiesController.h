#pragma once

#include "platform/addressbookui/PeoplePickerDelegate.h"
#include "platform/ui/TableViewController.h"

#include <QList>
#include <QString>

#include <memory>

class AddressBookRecord;
class PeoplePickerNavigationController;

// A person's card in a people picker: its phone numbers, e-mail addresses and instant-message
// handles, each with its label; choosing one tells the picker's owner.
class PersonPropertiesController : public TableViewController {
public:
    static constexpr double kRowHeight = 44;

    struct Row {
        PersonProperty property;
        int identifier;
        QString label;
        QString value;
    };

    // The picker holds this screen.
    PersonPropertiesController(PeoplePickerNavigationController* picker,
                               std::shared_ptr<AddressBookRecord> person);
    ~PersonPropertiesController() override;

    const std::shared_ptr<AddressBookRecord>& person() const { return person_; }
    // The non-empty lists, phones first.
    const QList<QList<Row>>& sections() const { return sections_; }

    int numberOfSectionsInTableView(TableView* tableView) override;
    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* tableView,
                                                      const IndexPath& indexPath) override;

private:
    const Row* rowAt(const IndexPath& indexPath) const;

    PeoplePickerNavigationController* picker_;
    std::shared_ptr<AddressBookRecord> person_;
    QList<QList<Row>> sections_;
};
