#pragma once

#include "platform/ui/AlertView.h"

#include <QRectF>
#include <QString>

#include <memory>

class Segment;
class View;

// Where one part of a drawn link lies: a rectangle in a view's bounds coordinates, the segment
// it belongs to and the view. Tapping it runs the segment's action, after a Yes/No question when
// the segment asks for one; the box keeps itself alive while that question is open.
class URLBox : public AlertViewDelegate, public std::enable_shared_from_this<URLBox> {
public:
    URLBox(const QRectF& rect, std::shared_ptr<Segment> segment, View* view);
    ~URLBox() override;

    const QRectF& rect() const { return rect_; }
    const std::shared_ptr<Segment>& segment() const { return segment_; }
    // Null once the view is gone.
    View* view() const;
    QString url() const;

    // Make the box with std::make_shared for the question to keep it alive.
    void promptOpenUrl();
    void alertViewDidDismissWithButtonIndex(AlertView* alertView, int buttonIndex) override;

private:
    void runAction();

    QRectF rect_;
    std::shared_ptr<Segment> segment_;
    std::weak_ptr<View> view_;
    View* rawView_ = nullptr;
    bool shared_ = false;
    std::shared_ptr<URLBox> self_;
};
