#pragma once

#include <QWidget>

class View;

// The backing widget of a view: positioned and painted by it. Mouse input passes through to the
// window, which hit-tests the views itself.
class ViewWidget : public QWidget {
public:
    ViewWidget(View* view, QWidget* parent);
    ~ViewWidget() override;

    View* view() const { return view_; }
    // The view is going away before its widget.
    void detachView() { view_ = nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    View* view_;
};
