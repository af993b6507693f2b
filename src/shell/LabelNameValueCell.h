#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TableViewCell.h"
#include "shell/NameValueCell.h"

#include <memory>

class ImageView;
class Label;

// A row with a name and a read-only value: a text that wraps over several lines (the default)
// or shrinks on one, or an image in its place. A tall multi-line row keeps its name at the top.
class LabelNameValueCell : public TableViewCell, public NameValueCell {
public:
    explicit LabelNameValueCell(TableViewCellStyle style = TableViewCellStyle::Default,
                                const QString& reuseIdentifier = QString());
    LabelNameValueCell(const QRectF& frame, const QString& reuseIdentifier);

    Label* name() const { return name_.get(); }
    Label* value() const { return value_.get(); }

    void setValueString(const QString& value) override;
    QString valueString() const override;
    void setNameString(const QString& name) override;
    QString nameString() const override;
    const QString& key() const override { return key_; }
    void setKey(const QString& key) { key_ = key; }

    void setValueTextColor(const Color& color);
    void setNameTextColor(const Color& color);
    bool multiline() const { return multiline_; }
    // On: any number of lines, word wrapped; off: one line shrinking to 11 points.
    void setMultiline(bool multiline);
    bool alignOutside() const { return alignOutside_; }
    void setAlignOutside(bool alignOutside);
    qreal nameWidth() const { return nameWidth_; }
    void setNameWidth(qreal width);
    static constexpr qreal alignOutsideNameMinWidth() { return 120; }

    // The image shown instead of the value text; a null image brings the text back.
    Image valueImage() const;
    void setValueImage(const Image& image);
    ImageView* valueImageView() const { return valueImageView_.get(); }

    // The row height a multi-line value needs at the cell width; 0 for a one-line value.
    qreal minimumHeight(qreal width) const;

    void setSelected(bool selected, bool animated) override;
    void layoutSubviews() override;

private:
    void setUpLabels();

    std::shared_ptr<Label> name_;
    std::shared_ptr<Label> value_;
    std::shared_ptr<ImageView> valueImageView_;
    QString key_;
    bool multiline_ = false;
    bool alignOutside_ = false;
    qreal nameWidth_;
};
