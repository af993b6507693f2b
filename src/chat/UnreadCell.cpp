#include "chat/UnreadCell.h"

#include "chat/UnreadView.h"
#include "shell/TableStyling.h"

UnreadCell::UnreadCell(const QString& reuseIdentifier)
    : PelluneTableViewCell(TableViewCellStyle::Default, reuseIdentifier)
{
    setClipsToBounds(true);
    setContentMode(ContentMode::Redraw);
    TableStyling::setPelluneStyleFlat(*this);
}

void UnreadCell::setUnreadView(const std::shared_ptr<UnreadView>& view)
{
    if (View* shown = contentView()->viewWithTag(kUnreadViewTag))
        shown->removeFromSuperview();
    unreadView_ = view;
    if (view == nullptr)
        return;
    view->setTag(kUnreadViewTag);
    const QRectF content = contentView()->bounds();
    view->setFrame(QRectF(content.topLeft(), QSizeF(content.width(), view->height())));
    view->setAutoresizingMask(FlexibleWidth);
    contentView()->addSubview(view);
}
