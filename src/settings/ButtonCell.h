#pragma once

#include "platform/ui/TableViewCell.h"

// The wallpaper picker's header row: the camera button (tag 1, where there is a camera) and the
// photo albums button (tag 2) side by side, or the albums button alone across the row.
class ButtonCell : public TableViewCell {
public:
    static constexpr int kCameraTag = 1;
    static constexpr int kAlbumsTag = 2;

    explicit ButtonCell(const QString& reuseIdentifier);
    void layoutSubviews() override;
};
