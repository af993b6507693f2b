#pragma once

// Where a standalone contact search lays its views over the owner's screen.
class BuddySearchViewsDelegate {
public:
    virtual ~BuddySearchViewsDelegate() = default;
    // The y at which the results start.
    virtual double topPositionForSearchViews() = 0;
};
