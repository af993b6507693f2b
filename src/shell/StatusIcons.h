#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

#include <QString>

#include <cstdint>
#include <vector>

class Account;

// Status icons: the account's (mobile, idle or its mode when online, else offline), a mode's in
// the set the shapes setting chooses, or in the given set; and the colour of a mode's text.
class StatusIcons {
public:
    // Null for no account.
    static Image modeImage(const Account* account);
    static Image modeImageForMode(std::int32_t mode);
    static Image modeImageForMode(std::int32_t mode, bool shape);
    // The file names behind them.
    static QString modeImageName(const Account& account, bool shape);
    static QString modeImageNameForMode(std::int32_t mode, bool shape);
    // The modes' icons side by side, 13 points each; null for none.
    static Image multipleModesImage(const std::vector<std::int32_t>& modes);
    static Color textColorForMode(std::int32_t mode);
};
