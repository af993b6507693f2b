#pragma once

#include "model/TextSplicerPort.h"

// The content layer's segmentation, as the message records ask for it.
class ContentSplicer : public TextSplicerPort {
public:
    MessageSegments splice(const QString& text, std::int32_t service) override;
    bool isPlainTextOnly(const MessageSegments& segments) override;
};
