#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/TableViewCell.h"
#include "shell/NameValueCell.h"

#include <memory>

class Label;
class TextField;

// A row with a name and a text field for its value. The owner is the field's delegate and reads
// the value back; the field shows its clear button while editing.
class EditNameValueCell : public TableViewCell, public NameValueCell {
public:
    EditNameValueCell(const QRectF& frame, const QString& reuseIdentifier);

    Label* name() const { return name_.get(); }
    TextField* value() const { return value_.get(); }

    void setValueString(const QString& value) override;
    QString valueString() const override;
    void setNameString(const QString& name) override;
    QString nameString() const override;
    const QString& key() const override { return key_; }
    void setKey(const QString& key) { key_ = key; }

    const Color& valueTextColor() const { return valueTextColor_; }
    void setValueTextColor(const Color& color);
    bool enabled() const { return enabled_; }
    // Editable values are link blue, the others grey.
    void setEnabled(bool enabled);
    bool alignOutside() const { return alignOutside_; }
    void setAlignOutside(bool alignOutside);
    qreal nameWidth() const { return nameWidth_; }
    void setNameWidth(qreal width);

    void setSelected(bool selected, bool animated) override;
    void layoutSubviews() override;

private:
    QString key_;
    std::shared_ptr<Label> name_;
    std::shared_ptr<TextField> value_;
    Color valueTextColor_;
    bool enabled_ = true;
    bool alignOutside_ = false;
    qreal nameWidth_;
};
