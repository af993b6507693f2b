#pragma once

#include <QString>
#include <QUrl>

// Which addresses the web view may open: web pages over http and https, mail links for the
// composer, nothing else (no local files, no other program's schemes).
class WebLinkPolicy {
public:
    enum class Kind { Web, Mail, Refused };

    static Kind kind(const QUrl& url);
    // The address as it may go into a log: scheme, host, port and path, without the user, the
    // query or the fragment, which can carry tokens.
    static QString loggable(const QUrl& url);
};
