/*
 * Enforces the length limits: cut() shortens free text, nameFits() rejects names whole.
 */
#include "session/InputCaps.h"

#include "foundation/Log.h"

namespace InputCaps {

QString cut(const QString& text, qsizetype cap, const char* what)
{
    if (text.size() <= cap)
        return text;
    qsizetype end = cap;
    // With a cap of 10 and a high surrogate at index 9, the end moves to 9 and the pair is dropped
    // whole.
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    Log::error([&] {
        return QStringLiteral("%1 of %2 characters cut to %3")
            .arg(QLatin1String(what), QString::number(text.size()), QString::number(end));
    });
    return text.left(end);
}

bool nameFits(const QString& name, const char* what)
{
    // A name of exactly 1024 units still fits.
    if (name.size() <= kName)
        return true;
    Log::error([&] {
        return QStringLiteral("%1 of %2 characters is too long, dropped")
            .arg(QLatin1String(what), QString::number(name.size()));
    });
    return false;
}

} // namespace InputCaps
