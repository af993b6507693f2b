#pragma once

#include "platform/ui/TableViewCell.h"

#include <QByteArray>

#include <memory>

class ImageView;
class Label;

// A row with a name and a picture decoded from image data; data that does not decode leaves the
// row without a picture.
class LabelImageCell : public TableViewCell {
public:
    LabelImageCell(const QRectF& frame, const QString& reuseIdentifier, const QByteArray& imageData);

    Label* name() const { return name_.get(); }
    ImageView* myImageView() const { return myImageView_.get(); }
    void setNameString(const QString& name);
    QString nameString() const;
    void setNameTextColor(const Color& color);
    const QString& key() const { return key_; }
    void setKey(const QString& key) { key_ = key; }
    bool alignOutside() const { return alignOutside_; }
    void setAlignOutside(bool alignOutside);
    qreal nameWidth() const { return nameWidth_; }
    void setNameWidth(qreal width);
    // The row's own height is enough for any picture: it is scaled to fit.
    qreal minimumHeight(qreal) const { return 0; }

    void setSelected(bool selected, bool animated) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<Label> name_;
    std::shared_ptr<ImageView> myImageView_;
    QString key_;
    bool alignOutside_ = false;
    qreal nameWidth_;
};
