/*
 * Places the header row's buttons, found by tag, again at every layout pass, so that they follow
 * the width of the cell.
 */
#include "settings/ButtonCell.h"

#include <cmath>

ButtonCell::ButtonCell(const QString& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier)
{
}

void ButtonCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    View* content = contentView();
    const int width = int(std::trunc(content->bounds().width() - 20));
    View* camera = content->viewWithTag(kCameraTag);
    View* albums = content->viewWithTag(kAlbumsTag);
    if (camera != nullptr) {
        // For a content width of 320, width is 300 and w 145: camera spans 10 to 155, albums 165
        // to 310.
        const int w = (width - 10) / 2;
        camera->setFrame(QRectF(10, 20, w, 40));
        if (albums != nullptr)
            albums->setFrame(QRectF(w + 20, 20, w, 40));
    } else if (albums != nullptr) {
        albums->setFrame(QRectF(10, 20, width, 40));
    }
}
