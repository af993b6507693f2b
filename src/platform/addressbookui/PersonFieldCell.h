#pragma once

#include "platform/ui/TableViewCell.h"

#include <memory>

class TextField;

// A row of the new-person form: one text field across the row, its placeholder naming the field.
class PersonFieldCell : public TableViewCell {
public:
    PersonFieldCell(const QString& placeholder, const QString& text);

    TextField* field() const { return field_.get(); }

    void layoutSubviews() override;

private:
    std::shared_ptr<TextField> field_;
};
