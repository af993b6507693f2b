#pragma once

#include "shell/UITableViewPelluneController.h"

#include <memory>

class Navigator;
class PopoverController;
class Settings;

// The table screen of one settings page: the root page or a sub-page pushed from it. It holds
// no settings logic of its own: the table questions and taps go to its Settings. The table is
// reloaded each time the screen shows and follows the colour theme.
class SettingsController : public UITableViewPelluneController {
public:
    // A root screen; its tree, made when it first shows, hands its screens the navigator.
    explicit SettingsController(std::shared_ptr<Navigator> navigator);
    // None behaves as the root, without a navigator.
    static std::shared_ptr<SettingsController> initWithSettings(std::shared_ptr<Settings> settings);
    ~SettingsController() override;

    // A new root screen in a navigation controller, in a popover that takes each page's size:
    // what the settings button of the chats pane opens.
    static std::shared_ptr<PopoverController> settingsPopover(std::shared_ptr<Navigator> navigator);

    Settings* settings() const { return settings_.get(); }
    void rebuildViews();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSectionsInTableView(TableView* table) override;
    int numberOfRowsInSection(TableView* table, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    QString titleForHeaderInSection(TableView* table, int section) override;
    double heightForRowAtIndexPath(TableView* table, const IndexPath& path) override { return 44; }
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;

private:
    void onColorThemeChanged();

    const std::shared_ptr<Navigator> navigator_;
    std::shared_ptr<Settings> settings_;
};
