/*
 * Hands a widget's paint events to its view and tells the view when the widget is destroyed first;
 * after detachView has cleared the pointer, both steps are skipped.
 */
#include "platform/ui/ViewWidget.h"

#include "platform/core/DispatchGuard.h"
#include "platform/ui/View.h"

#include <QPaintEvent>
#include <QPainter>

ViewWidget::ViewWidget(View* view, QWidget* parent) : QWidget(parent), view_(view)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ViewWidget::~ViewWidget()
{
    if (view_ != nullptr)
        view_->widgetDestroyed();
}

void ViewWidget::paintEvent(QPaintEvent* event)
{
    if (view_ == nullptr)
        return;
    const QRect exposed = event->rect();
    guarded("view drawing", [this, exposed] {
        QPainter painter(this);
        view_->paintWidget(painter, exposed);
    });
}
