#pragma once

#include <QVariant>

class EditSelectionController;

// Told what the user picked in a pick-one list; `isNewText` when it is text typed for an option
// that was not in the list. Answers whether the list closes.
class EditSelectionDelegate {
public:
    virtual ~EditSelectionDelegate() = default;
    virtual bool editSelectionSelected(EditSelectionController* picker, const QVariant& selectedObject,
                                       bool isNewText) = 0;
};
