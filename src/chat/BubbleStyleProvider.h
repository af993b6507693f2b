#pragma once

#include "model/BubbleStylePort.h"

// The shared balloon styles for the model's messages; the application installs it at start-up.
class BubbleStyleProvider : public BubbleStylePort {
public:
    std::shared_ptr<BubbleStyle> styleFor(BubbleStyleKind kind) override;
    static void install();
};
