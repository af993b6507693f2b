#pragma once

#include "platform/ui/TableViewCell.h"

// A themed row: the flat background at first; with useGradient it repaints its background for
// its height, grouped or plain (alternating odd rows), only when the height changes.
class PelluneTableViewCell : public TableViewCell {
public:
    explicit PelluneTableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                                  const QString& reuseIdentifier = QString());
    PelluneTableViewCell(const QRectF& frame, const QString& reuseIdentifier);

    bool useGradient() const { return useGradient_; }
    void setUseGradient(bool use) { useGradient_ = use; }
    bool plainStyle() const { return plainStyle_; }
    void setPlainStyle(bool plain) { plainStyle_ = plain; }
    bool odd() const { return odd_; }
    void setOdd(bool odd) { odd_ = odd; }
    int lastHeight() const { return lastHeight_; }

    void setFrame(const QRectF& frame) override;
    void setHighlighted(bool highlighted, bool animated) override;

private:
    int lastHeight_ = 0;
    bool useGradient_ = false;
    bool plainStyle_ = false;
    bool odd_ = false;
};
