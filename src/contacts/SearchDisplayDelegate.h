#pragma once

#include <QString>

class SearchDisplayController;
class TableView;

// What a search display controller tells the object that searches.
class SearchDisplayDelegate {
public:
    virtual ~SearchDisplayDelegate() = default;
    virtual void searchDisplayControllerWillBeginSearch(SearchDisplayController* controller) {}
    virtual void searchDisplayControllerDidEndSearch(SearchDisplayController* controller) {}
    virtual void didLoadSearchResultsTableView(SearchDisplayController* controller, TableView* table) {}
    // The text changed; answers whether the results table is to be reloaded.
    virtual bool shouldReloadTableForSearchString(SearchDisplayController* controller, const QString& text)
    {
        return true;
    }
};
