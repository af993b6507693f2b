#pragma once

#include "model/ModeImagePort.h"

// The model's status icons drawn by the interface kit.
class GUIModeImages : public ModeImagePort {
public:
    // The application calls it at start-up.
    static void install();

    Image modeImage(const Account* account) override;
};
