#pragma once

#include <QString>

#include <memory>

class EditNameValueCell;
class TextFieldDelegate;

// What the room screens share: their texts and the text rows of their forms.
class RoomFormCells {
public:
    // The localized text of the key, its English default otherwise.
    static QString text(const char* key, const char* english);
    // A name and a field for a host or room name: no capitals, no corrections.
    static std::shared_ptr<EditNameValueCell> textCell(const QString& reuseIdentifier, const QString& name,
                                                       const QString& value, const QString& placeholder,
                                                       TextFieldDelegate* delegate = nullptr);
};
