/*
 * Shows one contact as a name and value row and fits a status icon in front of the value. The
 * constructor fills in the texts and the icon view, updateModeImage reads the online state again
 * and asks for layout, and layoutSubviews then makes room for the icon.
 */
#include "contacts/IMHandleCell.h"

#include "model/ABPersonObject.h"
#include "model/BuddyAccount.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/StatusIcons.h"

#include <cmath>

IMHandleCell::IMHandleCell(const std::shared_ptr<BuddyAccount>& contact)
    : LabelNameValueCell(TableViewCellStyle::Default, QStringLiteral("imhandle")), buddyAccount_(contact)
{
    setKey(QStringLiteral("imhandle"));
    setNameString(ABPersonObject::abServiceFromService(contact->service()));
    setValueString(contact->usernameForDisplay());
    setMultiline(false);
    modeView_ = std::make_shared<ImageView>(QRectF());
    modeView_->setHidden(true);
    modeView_->setBackgroundColor(Color::clearColor());
    contentView()->addSubview(modeView_);
    updateModeImage();
}

void IMHandleCell::updateModeImage()
{
    const bool online = buddyAccount_->online();
    if (online) {
        modeView_->setImage(StatusIcons::modeImage(buddyAccount_.get()));
        modeView_->sizeToFit();
    }
    // An offline contact keeps its last image, merely hidden, and layout then leaves the label at
    // full width.
    modeView_->setHidden(!online);
    setNeedsLayout();
}

void IMHandleCell::layoutSubviews()
{
    // The base layout must run first, because the icon is placed from the label's frame.
    LabelNameValueCell::layoutSubviews();
    if (modeView_->isHidden())
        return;
    Label* label = value();
    const QRectF v = label->frame();
    const QSizeF icon = modeView_->frame().size();
    modeView_->setFrame(
        QRectF(v.x(), v.y() + std::floor((v.height() - icon.height()) / 2), icon.width(), icon.height()));
    const qreal right = contentView()->bounds().width();
    const qreal x = v.x() + icon.width() + kIconGap;
    // With the label at x 100 and 200 wide, a 16 wide icon moves it to 122 and leaves at most 178,
    // never past the content view's right edge.
    label->setFrame(QRectF(
        x, v.y(), std::max<qreal>(0, std::min(v.width() - icon.width() - kIconGap, right - x)), v.height()));
}
