#pragma once

#include "shell/PelluneTableViewCell.h"

#include <memory>

class UnreadView;

// The small-screen chat list's second row of a chat: its unread balloons (an UnreadView) on the
// flat themed background, as tall as the view.
class UnreadCell : public PelluneTableViewCell {
public:
    static constexpr int kUnreadViewTag = 121;

    explicit UnreadCell(const QString& reuseIdentifier);

    UnreadView* unreadView() const { return unreadView_.get(); }
    // Takes the place of the view shown before.
    void setUnreadView(const std::shared_ptr<UnreadView>& view);

private:
    std::shared_ptr<UnreadView> unreadView_;
};
