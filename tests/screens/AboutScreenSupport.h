#pragma once

#include "settings/AboutController.h"
#include "shell/ActionCell.h"

#include <QString>

#include <any>

namespace atest {

// The about screen's button row with that context ("help", "sendlog", ...); null when none.
inline ActionCell* aboutAction(const AboutController& about, const char* context)
{
    for (const auto& section : about.sections())
        for (const auto& cell : section)
            if (auto* a = dynamic_cast<ActionCell*>(cell.get());
                a && std::any_cast<QString>(&a->contextObject()) &&
                *std::any_cast<QString>(&a->contextObject()) == QLatin1String(context))
                return a;
    return nullptr;
}

} // namespace atest
