/*
 * Keeps an option index alongside lists of values, texts and images, and turns them into what the
 * row shows. cellSelectedOnViewController() builds a fresh list screen from those lists with the
 * row as its delegate. The pick comes back through editSelectionSelected(), where the owner's
 * delegate decides, and updateValue() then refreshes the row. The row refers to the open list only
 * weakly and unhooks itself when destroyed.
 */
#include "shell/EditNameValuePushSelectionCell.h"

#include "platform/ui/ViewController.h"
#include "shell/EditNameValueCellDelegate.h"
#include "shell/EditSelectionController.h"

EditNameValuePushSelectionCell::EditNameValuePushSelectionCell(const QString& title,
                                                               const QVariantList& selectionValues,
                                                               int selectedIndex,
                                                               const QStringList& selectionDisplays,
                                                               const std::vector<Image>& selectionImages,
                                                               const QString& reuseIdentifier)
    : EditNameValueSelectionCell(QRectF(), reuseIdentifier), selectionValues_(selectionValues),
      selectionDisplays_(selectionDisplays), selectionImages_(selectionImages), selectedIndex_(selectedIndex)
{
    setNameString(title);
    updateValue();
}

EditNameValuePushSelectionCell::~EditNameValuePushSelectionCell()
{
    // The list holds a bare pointer to its delegate, which would dangle once the row is gone. A
    // list that reports to another delegate by now is left alone.
    if (auto picker = picker_.lock(); picker && picker->delegate() == this)
        picker->setDelegate(nullptr);
}

void EditNameValuePushSelectionCell::setSelectionImages(const std::vector<Image>& images)
{
    selectionImages_ = images;
    if (showImageInValue_)
        updateValue();
}

QVariant EditNameValuePushSelectionCell::selectedValue() const
{
    if (selectedIndex_ < 0 || selectedIndex_ >= selectionValues_.size())
        return QVariant();
    return selectionValues_.at(selectedIndex_);
}

void EditNameValuePushSelectionCell::setShowImageInValue(bool show)
{
    if (show == showImageInValue_)
        return;
    showImageInValue_ = show;
    // The image would hide the text for good.
    if (!show)
        setValueImage(Image());
    updateValue();
}

void EditNameValuePushSelectionCell::updateValue()
{
    if (showImageInValue_) {
        if (selectedIndex_ >= 0 && size_t(selectedIndex_) < selectionImages_.size())
            setValueImage(selectionImages_[size_t(selectedIndex_)]);
        return;
    }
    if (selectedIndex_ >= 0 && selectedIndex_ < selectionDisplays_.size()) {
        setValueString(selectionDisplays_.at(selectedIndex_));
        setNeedsLayout();
    }
}

bool EditNameValuePushSelectionCell::editSelectionSelected(EditSelectionController*,
                                                           const QVariant& selectedObject, bool)
{
    // Both answers start as true, so without a delegate the pick is taken and the list closes.
    bool update = true;
    bool finish = true;
    if (onSelectionChangeDelegate_ != nullptr)
        onSelectionChangeDelegate_->onValueChanged(this, selectedObject, update, finish);
    if (update) {
        // The first equal value wins: with values 5, 7, 7 a pick of the third row gives index 1. A
        // value outside the list gives kNoSelection, and updateValue() then leaves the shown value
        // standing.
        const qsizetype found = selectionValues_.indexOf(selectedObject);
        selectedIndex_ = found < 0 ? kNoSelection : int(found);
        updateValue();
    }
    return finish;
}

void EditNameValuePushSelectionCell::cellSelectedOnViewController(ViewController& controller)
{
    auto picker = std::make_shared<EditSelectionController>(
        nameString(), QString(), selectionDisplays_,
        std::vector<QVariant>(selectionValues_.cbegin(), selectionValues_.cend()));
    picker->setDisplayImages(selectionImages_);
    picker->setDelegate(this);
    // With no current option this passes an invalid value, which the list ignores, so no row is
    // marked.
    picker->setSelectedObject(selectedValue());
    picker->setShowCancelButton(showCancelButton_);
    picker_ = picker;
    picker->launchFromViewController(controller);
}
