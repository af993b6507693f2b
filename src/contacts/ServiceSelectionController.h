#pragma once

#include "platform/ui/IndexPath.h"
#include "shell/UITableViewPelluneController.h"

#include <cstdint>
#include <optional>
#include <vector>

class ServiceSelectionDelegate;

// The services a new account can be made on, one row each, the chosen one checked. The account
// editor shows its table and hears of each choice.
class ServiceSelectionController : public UITableViewPelluneController {
public:
    static constexpr double kRowHeight = 45;

    // The delegate is not held: the editor that owns the list is its delegate.
    explicit ServiceSelectionController(ServiceSelectionDelegate* delegate);
    ~ServiceSelectionController() override;

    const std::vector<std::int32_t>& services() const { return services_; }
    std::int32_t serviceAtRow(int row) const;
    const std::optional<IndexPath>& selectedIndexPath() const { return selectedIndexPath_; }
    void didSelect(std::int32_t service);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfRowsInSection(TableView* tableView, int section) override;
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* tableView,
                                                         const IndexPath& indexPath) override;
    double heightForRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

private:
    ServiceSelectionDelegate* delegate_;
    std::vector<std::int32_t> services_;
    std::optional<IndexPath> selectedIndexPath_;
};
