#pragma once

#include "platform/graphics/Color.h"
#include "shell/LabelNameValueCell.h"

#include <memory>

class ImageView;

// The header row of a section that opens and closes: a chevron that turns over when open and a
// name in the open or the closed colour.
class DropDownSectionCell : public LabelNameValueCell {
public:
    explicit DropDownSectionCell(TableViewCellStyle style = TableViewCellStyle::Default,
                                 const QString& reuseIdentifier = QString());

    bool isOpen() const { return open_; }
    void setOpen(bool open) { setOpen(open, false); }
    void setOpen(bool open, bool animated);

    // Black and link blue unless set.
    Color openColor() const;
    void setOpenColor(const Color& color);
    Color closedColor() const;
    void setClosedColor(const Color& color);

    ImageView* chevron() const { return chevron_.get(); }

private:
    void showState();

    bool open_ = false;
    Color closedColor_;
    Color openColor_;
    std::shared_ptr<ImageView> chevron_;
};
