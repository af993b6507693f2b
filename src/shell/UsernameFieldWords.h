#pragma once

#include "platform/ui/TextInputTraits.h"

#include <QString>

#include <cstdint>

// The words and keyboard of the user-name field of an account form, by service.
class UsernameFieldWords {
public:
    static QString labelForUsername(std::int32_t service);
    static QString exampleForUsername(std::int32_t service);
    static KeyboardType keyboardTypeForUsername(std::int32_t service);
};
