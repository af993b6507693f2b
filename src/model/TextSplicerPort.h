#pragma once

#include "model/InstalledPort.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

// The pieces of a cut message text. The model only keeps and hands them on; the content layer
// defines what a segment is.
class Segment;
using MessageSegments = QList<std::shared_ptr<Segment>>;

// How message records cut their texts into display segments. The content layer implements it
// and the application installs it at start-up; without one no text is cut.
class TextSplicerPort : public InstalledPort<TextSplicerPort> {
public:
    virtual ~TextSplicerPort();

    // The text cut with the instant-message segmentors of the service.
    virtual MessageSegments splice(const QString& text, std::int32_t service) = 0;
    // Exactly one segment, and it is plain text.
    virtual bool isPlainTextOnly(const MessageSegments& segments) = 0;
};
