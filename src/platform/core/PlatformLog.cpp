/*
 * Hands each line to one process-wide sink, or to Qt's message output while none is set.
 */
#include "platform/core/PlatformLog.h"

#include <QtDebug>

namespace {
PlatformLogSink& sinkSlot()
{
    static PlatformLogSink sink;
    return sink;
}
} // namespace

void setPlatformLogSink(PlatformLogSink sink)
{
    // An empty sink sends lines back to Qt.
    sinkSlot() = std::move(sink);
}

void platformLog(PlatformLogLevel level, const QString& text)
{
    if (sinkSlot()) {
        sinkSlot()(level, text);
        return;
    }
    if (level == PlatformLogLevel::Error)
        qWarning().noquote() << text;
    else
        qDebug().noquote() << text;
}
