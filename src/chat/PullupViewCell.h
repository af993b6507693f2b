#pragma once

#include "chat/PullIndicator.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

#include <memory>

class PulldownViewDelegate;
class PullupBgView;
class TableView;

// The pull header's counterpart for the bottom of a table: "Pull up for more...", "Release for
// more...", "Loading more...", armed once the table is pulled past its last row by the cell's
// height; while loading the table's bottom inset keeps the cell in view.
class PullupViewCell : public TableViewCell, public ScrollViewDelegate {
public:
    PullupViewCell(TableViewCellStyle style, TableView* table, qreal height, PulldownViewDelegate* delegate);
    ~PullupViewCell() override;

    bool isArmed() const { return parts_.isArmed(); }
    bool isRefreshing() const { return parts_.isRefreshing(); }
    PullupBgView* bgView() const { return bgView_.get(); }
    QString labelText() const { return parts_.labelText(); }
    bool isTransparentBackground() const { return transparentBackground_; }
    void setTransparentBackground(bool transparent) { transparentBackground_ = transparent; }
    void setBackgroundImage(const Image& image) { backgroundImage_ = image; }

    qreal pullUpTriggerY() const;
    void setArmed(bool armed, bool animated);
    void setRefreshing(bool refreshing);
    void refreshEndedWithNewCells(bool animated);
    void drawBgRect(Graphics& g, const QRectF& rect);

    void scrollViewDidScroll(ScrollView* scrollView) override;
    void scrollViewDidEndDragging(ScrollView* scrollView, bool willDecelerate) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<PullupBgView> bgView_;
    PullIndicator parts_;
    TableView* table_;
    PulldownViewDelegate* delegate_;
    bool transparentBackground_ = false;
    Image backgroundImage_;
};
