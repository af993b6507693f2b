/*
 * Holds the keyboard settings of a text input and turns them into Qt input method hints. Each
 * setter stores its value first and then calls textInputTraitsChanged(), even when the value is
 * the same as before, so an override such as TextView's can read the new state at once.
 * inputMethodHints() works the flags out afresh from the keyboard type, capitalization,
 * autocorrection and secure entry; the other traits have no part in it.
 */
#include "platform/ui/TextInputTraits.h"

void TextInputTraits::setKeyboardType(KeyboardType type)
{
    keyboardType_ = type;
    textInputTraitsChanged();
}

void TextInputTraits::setReturnKeyType(ReturnKeyType type)
{
    returnKeyType_ = type;
    textInputTraitsChanged();
}

void TextInputTraits::setAutocapitalizationType(TextAutocapitalizationType type)
{
    autocapitalization_ = type;
    textInputTraitsChanged();
}

void TextInputTraits::setAutocorrectionType(TextAutocorrectionType type)
{
    autocorrection_ = type;
    textInputTraitsChanged();
}

void TextInputTraits::setKeyboardAppearance(KeyboardAppearance appearance)
{
    appearance_ = appearance;
    textInputTraitsChanged();
}

void TextInputTraits::setEnablesReturnKeyAutomatically(bool enables)
{
    enablesReturnKeyAutomatically_ = enables;
    textInputTraitsChanged();
}

void TextInputTraits::setSecureTextEntry(bool secure)
{
    secure_ = secure;
    textInputTraitsChanged();
}

Qt::InputMethodHints TextInputTraits::inputMethodHints() const
{
    Qt::InputMethodHints hints = Qt::ImhNone;
    switch (keyboardType_) {
    case KeyboardType::Default:
    case KeyboardType::NamePhonePad:
        break;
    case KeyboardType::ASCIICapable:
        hints |= Qt::ImhLatinOnly;
        break;
    case KeyboardType::NumbersAndPunctuation:
        hints |= Qt::ImhPreferNumbers;
        break;
    case KeyboardType::URL:
        hints |= Qt::ImhUrlCharactersOnly;
        break;
    case KeyboardType::NumberPad:
        hints |= Qt::ImhDigitsOnly;
        break;
    case KeyboardType::PhonePad:
        hints |= Qt::ImhDialableCharactersOnly;
        break;
    case KeyboardType::EmailAddress:
        hints |= Qt::ImhEmailCharactersOnly;
        break;
    }
    // Words and Sentences, which is the initial value, add no flag.
    switch (autocapitalization_) {
    case TextAutocapitalizationType::None:
        hints |= Qt::ImhNoAutoUppercase;
        break;
    case TextAutocapitalizationType::AllCharacters:
        hints |= Qt::ImhPreferUppercase;
        break;
    default:
        break;
    }
    if (autocorrection_ == TextAutocorrectionType::No)
        hints |= Qt::ImhNoPredictiveText;
    // Secure entry adds to what the keyboard type gave instead of replacing it: a secure NumberPad
    // input keeps ImhDigitsOnly beside the four flags here.
    if (secure_)
        hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    return hints;
}
