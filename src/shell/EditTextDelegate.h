#pragma once

#include <QString>

class EditTextController;

// Told when a text editor is saved (the text comes trimmed) or cancelled. Each answers whether
// the editor closes.
class EditTextDelegate {
public:
    virtual ~EditTextDelegate() = default;
    virtual bool editTextSaved(EditTextController* editor, const QString& savedText) = 0;
    virtual bool editTextCancelled(EditTextController* editor) = 0;
};
