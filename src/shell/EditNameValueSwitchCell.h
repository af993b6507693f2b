#pragma once

#include "platform/ui/TableViewCell.h"

#include <memory>

class Label;
class Switch;

// A row with a name and an on/off switch. The owner sets the switch and listens to its value
// changes.
class EditNameValueSwitchCell : public TableViewCell {
public:
    EditNameValueSwitchCell(const QRectF& frame, const QString& reuseIdentifier);

    Label* name() const { return name_.get(); }
    Switch* value() const { return value_.get(); }
    const QString& key() const { return key_; }
    void setKey(const QString& key) { key_ = key; }
    bool alignOutside() const { return alignOutside_; }
    // The switch goes to the right edge.
    void setAlignOutside(bool alignOutside);
    qreal nameWidth() const { return nameWidth_; }
    void setNameWidth(qreal width);

    void setSelected(bool selected, bool animated) override;
    void layoutSubviews() override;

private:
    QString key_;
    std::shared_ptr<Label> name_;
    std::shared_ptr<Switch> value_;
    bool alignOutside_ = false;
    qreal nameWidth_;
};
