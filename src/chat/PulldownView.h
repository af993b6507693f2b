#pragma once

#include "chat/PullIndicator.h"
#include "platform/graphics/Image.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

class ActivityIndicator;
class ImageView;
class PulldownViewDelegate;
class ScrollView;
class TableView;

// The header above a table's first row with which the user asks for older entries: while its
// owner has more to load, pulling the table down past it shows "Pull down for more...", far
// enough "Release for more..." with the arrow turned, and letting go (or a click on it) loads:
// a spinner and "Loading more..." while the header stays in view. When the page is in, the rows
// the user looked at stay where they were. Small sounds mark arming, disarming and loading.
class PulldownView : public View {
public:
    static constexpr qreal kDefaultHeight = 50;

    // Made with std::make_shared, then `attach` (initWithTableView:height:delegate:).
    PulldownView();
    ~PulldownView() override;
    static std::shared_ptr<PulldownView> initWithTableView(TableView* table, qreal height,
                                                           PulldownViewDelegate* delegate);

    ImageView& arrowView() const { return parts_.arrow(); }
    ActivityIndicator& spinner() const { return parts_.spinner(); }
    bool isArmed() const { return parts_.isArmed(); }
    bool isRefreshing() const { return parts_.isRefreshing(); }
    bool isActive() const { return alpha() > 0; }
    TableView* tableView() const { return table_; }
    void setTableView(TableView* table) { table_ = table; }
    PulldownViewDelegate* delegate() const { return delegate_; }
    void setDelegate(PulldownViewDelegate* delegate) { delegate_ = delegate; }
    bool isTransparentBackground() const { return transparentBackground_; }
    void setTransparentBackground(bool transparent) { transparentBackground_ = transparent; }
    const Image& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(const Image& image) { backgroundImage_ = image; }
    qreal height() const { return height_; }
    void setHeight(qreal height);
    qreal contentHeightPreRefresh() const { return contentHeightPreRefresh_; }

    QString pullText() const { return parts_.pullText(); }
    QString releaseText() const { return parts_.releaseText(); }
    QString loadingText() const { return parts_.loadingText(); }
    QString labelText() const { return parts_.labelText(); }
    void setPullText(const QString& text);
    void setReleaseText(const QString& text);
    void setLoadingText(const QString& text);
    void setToLoadByline(const QString& text);

    void updateActiveState();
    void updateToActiveNotRefreshing();
    // The content offset past which letting go loads: the header's top less the table's top
    // inset.
    qreal pullDownTriggerY() const;
    void setArmed(bool armed, bool animated);
    void setArmed(bool armed) { setArmed(armed, false); }
    void setRefreshing(bool refreshing);
    void refreshStarted();
    // The page is in (or failed). Rows given as added at the top keep the reading position by
    // their heights; without them by the growth of the content.
    void refreshEndedWithResult(bool success, const std::vector<IndexPath>& newCellsAddedToTop = {});

    // The owner passes its table's reports on.
    void scrollViewDidScroll(ScrollView* scrollView);
    void scrollViewDidEndDragging(ScrollView* scrollView, bool willDecelerate);

    void setFrame(const QRectF& frame) override;
    void layoutSubviews() override;
    void drawRect(Graphics& g, const QRectF& rect) override;
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override;

private:
    bool canPlaySounds() const;
    void startLoading();

    mutable PullIndicator parts_;
    TableView* table_ = nullptr;
    PulldownViewDelegate* delegate_ = nullptr;
    qreal lastOffsetY_ = 0;
    bool transparentBackground_ = false;
    qreal contentHeightPreRefresh_ = 0;
    Image backgroundImage_;
    qreal height_ = kDefaultHeight;
};
