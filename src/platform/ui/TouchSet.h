#pragma once

#include <memory>
#include <vector>

class Touch;

// The touches a responder is told about (with the mouse, one at most).
class TouchSet {
public:
    using List = std::vector<std::shared_ptr<Touch>>;

    TouchSet() = default;
    explicit TouchSet(List touches) : touches_(std::move(touches)) {}

    int count() const { return int(touches_.size()); }
    bool isEmpty() const { return touches_.empty(); }
    // The first touch, or nil.
    Touch* anyTouch() const { return touches_.empty() ? nullptr : touches_.front().get(); }
    bool contains(const Touch* touch) const;
    List::const_iterator begin() const { return touches_.begin(); }
    List::const_iterator end() const { return touches_.end(); }

private:
    List touches_;
};
