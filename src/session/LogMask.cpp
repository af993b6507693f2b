#include "session/LogMask.h"

#include <QRegularExpression>

namespace {

// Compared in lower case, without a trailing account index ("password0").
constexpr const char* kSecretParts[] = {"token",      "pass",   "pwd",          "secret",
                                        "sessionkey", "cookie", "authorization"};
constexpr const char* kSecretNames[] = {"tk", "verificationnum"};

QString normalised(const QString& name)
{
    QString n = name.toLower();
    qsizetype end = n.size();
    while (end > 0 && n.at(end - 1).isDigit())
        --end;
    n.truncate(end);
    return n;
}

} // namespace

bool LogMask::isSecretName(const QString& name)
{
    const QString n = normalised(name);
    if (n.isEmpty())
        return false;
    for (const char* part : kSecretParts)
        if (n.contains(QLatin1String(part)))
            return true;
    for (const char* exact : kSecretNames)
        if (n == QLatin1String(exact))
            return true;
    return false;
}

QString LogMask::value(const QString& name, const QString& value)
{
    if (value.isEmpty() || !isSecretName(name))
        return value;
    return QString::fromLatin1(kMasked);
}

QString LogMask::parameters(const CallParameters& parameters)
{
    QString text;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        if (!text.isEmpty())
            text += QLatin1Char('&');
        text += it.key() + QLatin1Char('=') + value(it.key(), it.value());
    }
    return text;
}

QString LogMask::xml(const QString& xml)
{
    if (xml.isEmpty())
        return xml;
    // name="value" or name='value' inside a tag.
    static const QRegularExpression attribute(
        QStringLiteral("([\\s<][A-Za-z_:][-A-Za-z0-9_:.]*)(\\s*=\\s*)(\"[^\"]*\"|'[^']*')"));
    // <name ...>text< for elements whose text is a secret (the session token).
    static const QRegularExpression element(
        QStringLiteral("<([A-Za-z_:][-A-Za-z0-9_:.]*)(\\s[^>]*)?>([^<]+)"));

    QString out;
    out.reserve(xml.size());
    qsizetype last = 0;
    auto it = attribute.globalMatch(xml);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1).mid(1);
        if (!isSecretName(name) || m.capturedLength(3) <= 2)
            continue;
        out += QStringView(xml).mid(last, m.capturedStart(3) + 1 - last);
        out += QLatin1String(kMasked);
        last = m.capturedEnd(3) - 1;
    }
    out += QStringView(xml).mid(last);

    QString masked;
    masked.reserve(out.size());
    last = 0;
    auto et = element.globalMatch(out);
    while (et.hasNext()) {
        const QRegularExpressionMatch m = et.next();
        if (!isSecretName(m.captured(1)) || m.captured(3).trimmed().isEmpty())
            continue;
        masked += QStringView(out).mid(last, m.capturedStart(3) - last);
        masked += QLatin1String(kMasked);
        last = m.capturedEnd(3);
    }
    masked += QStringView(out).mid(last);
    return masked;
}
