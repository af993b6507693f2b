/*
 * Declares a buddy list with editing rules of its own: the table callbacks change the favorites
 * row by row, and doEdit and doneEdit set the mode they run in.
 */
#pragma once

#include "contacts/BuddyListController.h"

#include <memory>

// The favorite contacts in the user's order, without search: Edit reorders and removes them,
// Add picks a new one from the contact lists.
class FavoritesBuddyController : public BuddyListController {
public:
    explicit FavoritesBuddyController(std::shared_ptr<Navigator> navigator);
    static std::shared_ptr<FavoritesBuddyController> initForFavorites(std::shared_ptr<Navigator> navigator);
    ~FavoritesBuddyController() override;

    bool isEditingFavorites() const { return editing_; }
    std::shared_ptr<Account> favoriteAt(const IndexPath& indexPath) const;
    // Also puts up the Edit and Add buttons when there is no left button yet, which is why it runs
    // on each appearance and not only after editing.
    void doneEdit();
    void doEdit();
    void addFavorite();
    // Ignored while the table is editing.
    void invalidateData() override;

    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // The three header methods return an empty title, no view and zero height, so the single
    // section shows no heading.
    QString titleForHeaderInSection(TableView* tableView, int section) override;
    std::shared_ptr<View> viewForHeaderInSection(TableView* tableView, int section) override;
    double heightForHeaderInSection(TableView* tableView, int section) override;
    bool canEditRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    bool canMoveRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;
    TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView* tableView,
                                                            const IndexPath& indexPath) override;
    void commitEditingStyle(TableView* tableView, TableViewCellEditingStyle style,
                            const IndexPath& indexPath) override;
    void moveRowAtIndexPath(TableView* tableView, const IndexPath& from, const IndexPath& to) override;
    void didEndEditingRowAtIndexPath(TableView* tableView, const IndexPath& indexPath) override;

private:
    // True while the Done button is up. The table's own editing state is separate, and doEdit and
    // doneEdit check it on its own.
    bool editing_ = false;
};
