#pragma once

#include <QString>

#include <functional>

// The platform layer sits below the product's Log; it reports through this sink, which the
// foundation points at Log at start-up. Until then lines go to the Qt message handler.
enum class PlatformLogLevel { Debug = 1, Info = 2, Error = 3 };

using PlatformLogSink = std::function<void(PlatformLogLevel, const QString&)>;

void setPlatformLogSink(PlatformLogSink sink);
void platformLog(PlatformLogLevel level, const QString& text);
