#pragma once

#include "session/QueryString.h"

#include <QString>

// Keeps secrets out of log lines: the session token, passwords, access and session keys,
// transfer, invitation and push tokens. Whatever writes calls, headers or response XML to the log
// passes them through here first.
class LogMask {
public:
    static constexpr const char* kMasked = "****";

    // Whether a parameter, header, attribute or element of that name holds a secret ("token",
    // "password0", "fbaccessToken1", "transfertoken", "chatToken", "tk", ...).
    static bool isSecretName(const QString& name);
    // The value, or kMasked when the name holds a secret and the value is not empty.
    static QString value(const QString& name, const QString& value);
    // "key=value" pairs joined by "&" with secret values masked (values not encoded).
    static QString parameters(const CallParameters& parameters);
    // The document with the values of secret attributes and the text of secret elements masked.
    static QString xml(const QString& xml);
    // The same of the document's first characters at most, cut where a tag begins (never inside
    // an attribute, so no secret is cut past its mask), with how much was left out: a batch of
    // many thousand messages makes one line of the log, not megabytes.
    static constexpr qsizetype kLoggedXmlLength = 16 * 1024;
    static QString xmlHead(const QString& xml, qsizetype length = kLoggedXmlLength);
    // The document's shape for an error log: its tags with their attribute names, no values and
    // no text (each run of text shows as "#"), cut after kShapeLength characters.
    static QString xmlShape(const QString& xml);
    static constexpr qsizetype kShapeLength = 2000;
};
