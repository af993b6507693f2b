#pragma once

#include <QString>

#include <vector>

// The buttons of an alert or an action sheet by index, with the cancel and the destructive
// button among them (-1: none).
class ButtonTitles {
public:
    int add(const QString& title);
    int count() const { return int(titles_.size()); }
    // Empty for an index that is no button's.
    QString at(int index) const;
    int cancelIndex() const { return cancel_; }
    // An index that is no button's means none.
    void setCancelIndex(int index) { cancel_ = valid(index); }
    int destructiveIndex() const { return destructive_; }
    void setDestructiveIndex(int index) { destructive_ = valid(index); }
    // The first button that is neither the cancel nor the destructive one.
    int firstOtherIndex() const;

private:
    int valid(int index) const { return index >= 0 && index < count() ? index : -1; }

    std::vector<QString> titles_;
    int cancel_ = -1;
    int destructive_ = -1;
};
