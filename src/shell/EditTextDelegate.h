#pragma once

#include <QString>

class EditTextController;

// What a text editor reports; answering true closes it, false keeps it open.
class EditTextDelegate {
public:
    virtual ~EditTextDelegate() = default;
    // The text comes trimmed of white space and line breaks at both ends.
    virtual bool editTextSaved(EditTextController* editor, const QString& savedText) = 0;
    virtual bool editTextCancelled(EditTextController* editor) = 0;
};
