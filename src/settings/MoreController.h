#pragma once

#include "shell/UITableViewPelluneController.h"

#include <memory>
#include <vector>

// A list of screens, one row each, that pushes the screen tapped. No screen of the client opens
// it yet.
class MoreController : public UITableViewPelluneController {
public:
    explicit MoreController(std::vector<std::shared_ptr<ViewController>> subControllers = {});
    ~MoreController() override;

    const std::vector<std::shared_ptr<ViewController>>& subControllers() const { return subControllers_; }
    // Reloads while the list shows.
    void setSubControllers(std::vector<std::shared_ptr<ViewController>> subControllers);

    void viewWillAppear(bool animated) override;
    int numberOfRowsInSection(TableView* table, int section) override { return int(subControllers_.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    double heightForRowAtIndexPath(TableView* table, const IndexPath& path) override { return 48; }
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;

private:
    void onColorThemeChanged();

    std::vector<std::shared_ptr<ViewController>> subControllers_;
};
