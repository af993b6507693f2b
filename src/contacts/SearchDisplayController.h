#pragma once

#include "platform/core/Lifetime.h"

#include <QPointer>

#include <memory>

class Control;
struct KeyPress;
class QObject;
class SearchBar;
class SearchDisplayDelegate;
class TableView;
class TableViewDataSource;
class TableViewDelegate;
class View;
class ViewController;

// Searching from a list's search bar: while the bar's field is in use the list stays still under
// a dark veil, and once there is text a results table covers it. A tap on the veil or Escape in
// the field ends the search, clearing the text. Up and Down in the field go on into the results,
// and Return there opens the result selected, else the first.
class SearchDisplayController {
public:
    static constexpr double kVeilAlpha = 0.8;

    // The contents controller holds this object and outlives it.
    SearchDisplayController(std::shared_ptr<SearchBar> searchBar, ViewController& contentsController);
    ~SearchDisplayController();
    SearchDisplayController(const SearchDisplayController&) = delete;
    SearchDisplayController& operator=(const SearchDisplayController&) = delete;

    SearchBar* searchBar() const { return bar_.get(); }
    void setDelegate(SearchDisplayDelegate* delegate) { delegate_ = delegate; }
    void setSearchResultsDataSource(TableViewDataSource* dataSource);
    void setSearchResultsDelegate(TableViewDelegate* delegate);

    bool isActive() const { return active_; }
    void setActive(bool active);
    // Made on first use.
    TableView* searchResultsTableView();
    // While searching without text; null otherwise.
    View* veil() const;

private:
    void beginSearch();
    void endSearch();
    void textChanged();
    // Results with rows, on screen; none otherwise.
    TableView* shownResults() const;
    bool keyInField(const KeyPress& key);
    bool keyInResults(const KeyPress& key);
    View* host() const;
    QRectF coveredRect() const;

    std::shared_ptr<SearchBar> bar_;
    ViewController& contents_;
    SearchDisplayDelegate* delegate_ = nullptr;
    TableViewDataSource* resultsDataSource_ = nullptr;
    TableViewDelegate* resultsDelegate_ = nullptr;
    std::shared_ptr<TableView> results_;
    std::shared_ptr<Control> veil_;
    QPointer<QObject> escapeFilter_;
    bool active_ = false;
    bool scrollWasEnabled_ = true;
    Lifetime lifetime_;
};
