/*
 * Starts the button as the custom type, with icon and account null.
 */
#include "contacts/IconButton.h"

#include "model/Icon.h"
#include "model/UserAccount.h"

IconButton::IconButton() : Button(ButtonType::Custom) {}

IconButton::~IconButton() = default;
