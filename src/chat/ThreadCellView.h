/*
 * Declares a row view that holds its thread and three labels, and keeps the base background apart
 * from the highlight so that either can change without losing the other.
 */
#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

#include <memory>

class Label;
class Thread;

// One thread's row: the subject, the last message with its sender and time, and for unread
// messages a count badge and a blue dot.
class ThreadCellView : public View {
public:
    explicit ThreadCellView(const QRectF& frame);
    ~ThreadCellView() override;

    // The second text line ends at 26 + 20 = 46, so this leaves 6 points below it, the same as
    // above the first.
    static qreal preferredHeight() { return 52; }

    const std::shared_ptr<Thread>& thread() const { return thread_; }
    void setThread(const std::shared_ptr<Thread>& thread);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    Label* subjectLabel() const { return subjectLabel_.get(); }
    Label* lastMsgLabel() const { return lastMsgLabel_.get(); }
    Label* timestampLabel() const { return timestampLabel_.get(); }

    void setBackgroundColor(const Color& color) override;
    void setFrame(const QRectF& frame) override;
    void layoutSubviews() override;
    void drawRect(Graphics& g, const QRectF& rect) override;

private:
    bool hasUnread() const;
    void applyBackground(const Color& color);

    std::shared_ptr<Thread> thread_;
    std::shared_ptr<Label> subjectLabel_;
    std::shared_ptr<Label> lastMsgLabel_;
    std::shared_ptr<Label> timestampLabel_;
    // The background to return to when the highlight ends; the colour actually applied is clear in
    // the meantime.
    Color baseColor_ = Color::whiteColor();
    bool highlighted_ = false;
};
