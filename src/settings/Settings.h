#pragma once

#include "platform/core/Lifetime.h"
#include "platform/ui/IndexPath.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsTable.h"
#include "shell/EditNameValueCellDelegate.h"

#include <QString>

#include <memory>
#include <vector>

class Navigator;
class Switch;
class TableView;
class TableViewCell;
class ViewController;

// The model behind every settings page: the tree of pages, sections and rows built from the
// current preferences (SettingsTable), the table questions of the settings screen, what a tap on
// a row does, and the writes. Every change goes to the user defaults at once, under the key the
// row's tag names, and is saved; the rest of the client hears of it through the defaults' change
// notice. A root tree is built at its first use and keeps the values of that moment; a sub-page
// shares the root's rows (and keeps the root alive). Main thread only.
class Settings : public EditNameValueCellDelegate, public std::enable_shared_from_this<Settings> {
public:
    // A root tree, built on the first table question; the screens its rows open are handed the
    // navigator.
    static std::shared_ptr<Settings> initWithFirstSectionIndex(int firstSectionIndex,
                                                               std::shared_ptr<Navigator> navigator);
    // A sub-page of the root's rows, with the root's navigator.
    static std::shared_ptr<Settings> initWithSettingsGroup(std::vector<SettingsGroup> groups,
                                                           std::shared_ptr<Settings> root);
    ~Settings() override;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    int firstSettingsSectionIndex() const { return firstSectionIndex_; }
    const std::shared_ptr<Navigator>& navigator() const { return navigator_; }
    // Builds the root page when it is missing.
    void checkSettings();
    const std::vector<SettingsGroup>& settingsGroups() const { return groups_; }

    int numberOfSettingsSections(TableView* table);
    // None below the first index, beyond the last group, or for a group without rows.
    const SettingsGroup* settingsGroupAtSection(int section) const;
    int numberOfRowsInSection(TableView* table, int section) const;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, const IndexPath& path) const;
    QString titleForHeaderInSection(TableView* table, int section) const;
    // Performs the tap on the row; no row stays selected.
    std::optional<IndexPath> willSelectCell(TableView* table, TableViewCell* cell, const IndexPath& path,
                                            ViewController& controller);
    void showSubSettings(const std::vector<SettingsGroup>& groups, const QString& title,
                         ViewController& controller);

    // The writes.
    void onSwitchValueChanged(Switch* control);
    void onValueChanged(NameValueCell* cell, const QVariant& value, bool& updateCellValue,
                        bool& finish) override;

    // The relay address a user may set: an http or https address with a host, nothing else
    // around it.
    static bool isAcceptableServerAddress(const QString& text);

    // The root page's builders.
    void createFullPageSettingsCells();
    std::vector<SettingsGroup> createSectionCells(const SettingsTable::Entry& entry);
    std::shared_ptr<TableViewCell> createRowCell(const SettingsTable::Row& row);

private:
    Settings(int firstSectionIndex, std::shared_ptr<Navigator> navigator);

    int firstSectionIndex_ = 0;
    const std::shared_ptr<Navigator> navigator_;
    bool built_ = false;
    std::vector<SettingsGroup> groups_;
    std::shared_ptr<Settings> root_;
    Lifetime lifetime_;
};
