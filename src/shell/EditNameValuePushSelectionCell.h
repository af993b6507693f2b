#pragma once

#include "platform/graphics/Image.h"
#include "shell/EditNameValueSelectionCell.h"
#include "shell/EditSelectionDelegate.h"

#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <vector>

class EditNameValueCellDelegate;
class ViewController;

// A row whose value is one of a fixed list of options, picked on a list screen. The options are
// values (what the owner stores), display texts and, optionally, images (one per option). The
// row shows the display text of the current option, or its image with showImageInValue; an index
// outside the options shows nothing new and marks no row of the list.
class EditNameValuePushSelectionCell : public EditNameValueSelectionCell, public EditSelectionDelegate {
public:
    static constexpr int kNoSelection = -1;

    EditNameValuePushSelectionCell(const QString& title, const QVariantList& selectionValues,
                                   int selectedIndex, const QStringList& selectionDisplays,
                                   const std::vector<Image>& selectionImages, const QString& reuseIdentifier);
    ~EditNameValuePushSelectionCell() override;

    const QVariantList& selectionValues() const { return selectionValues_; }
    const QStringList& selectionDisplays() const { return selectionDisplays_; }
    const std::vector<Image>& selectionImages() const { return selectionImages_; }
    void setSelectionImages(const std::vector<Image>& images);
    int selectedIndex() const { return selectedIndex_; }
    // The value of the current option; invalid when there is none.
    QVariant selectedValue() const;

    // Not held: the owner outlives its rows.
    EditNameValueCellDelegate* onSelectionChangeDelegate() const { return onSelectionChangeDelegate_; }
    void setOnSelectionChangeDelegate(EditNameValueCellDelegate* delegate)
    {
        onSelectionChangeDelegate_ = delegate;
    }
    bool showCancelButton() const { return showCancelButton_; }
    void setShowCancelButton(bool show) { showCancelButton_ = show; }
    bool showImageInValue() const { return showImageInValue_; }
    void setShowImageInValue(bool show);

    // Shows the current option.
    void updateValue();

    // The owner's screen was asked for this row: the list of options is pushed on the screen's
    // navigation controller, titled with the row's name and with the current option marked.
    void cellSelectedOnViewController(ViewController& controller);

    // The user picked an option: the owner may refuse it (the row keeps its value) and may keep
    // the list open; the answer is whether the list closes.
    bool editSelectionSelected(EditSelectionController* picker, const QVariant& selectedObject,
                               bool isNewText) override;

private:
    QVariantList selectionValues_;
    QStringList selectionDisplays_;
    std::vector<Image> selectionImages_;
    int selectedIndex_;
    EditNameValueCellDelegate* onSelectionChangeDelegate_ = nullptr;
    bool showCancelButton_ = false;
    bool showImageInValue_ = false;
    // The list last opened, so that it does not report to a row that is gone.
    std::weak_ptr<EditSelectionController> picker_;
};
