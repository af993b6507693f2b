#pragma once

#include <cstdint>

class ServiceSelectionController;

// Hears which service the user picked for a new account.
class ServiceSelectionDelegate {
public:
    virtual ~ServiceSelectionDelegate() = default;
    virtual void serviceSelection(ServiceSelectionController* selection, std::int32_t service) {}
};
