#pragma once

#include <QVariant>

class EditSelectionController;

// What a picker reports; answering true closes it. The object is the chosen row's, or the text
// typed into the new-option editor (then isNewText is true).
class EditSelectionDelegate {
public:
    virtual ~EditSelectionDelegate() = default;
    virtual bool editSelectionSelected(EditSelectionController* picker, const QVariant& selectedObject,
                                       bool isNewText) = 0;
};
