#pragma once

#include "platform/core/Tunable.h"

#include <memory>

// The one installed implementation of a port: an interface the model declares for a layer
// above it, installed at start-up (tests install fakes or null). A port class derives from
// InstalledPort<itself>.
template <class Port> class InstalledPort {
public:
    static void install(std::shared_ptr<Port> port) { slot().set(std::move(port)); }
    // Null when none is installed.
    static Port* current() { return slot().get().get(); }

private:
    static Tunable<std::shared_ptr<Port>>& slot()
    {
        static Tunable<std::shared_ptr<Port>> port{nullptr};
        return port;
    }
};
