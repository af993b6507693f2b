#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

class SimConnection;
struct SimHttpRequest;

// Web pages and documents at "/pages/<name>" for the client's browser and document viewer:
// two pages that link to each other (titles "First page" and "Second page"), a page of links
// to a mail address, a local file and another program's scheme, a page with a script, a PDF,
// a text file, a picture, and 404 for anything else. Every request is recorded with its query.
class SimPages {
public:
    static constexpr const char* kPrefix = "/pages/";

    // "http://127.0.0.1:PORT/pages/<name>" for the simulator's address.
    static QString url(const QString& bootstrapUrl, const QString& name);
    // Whether the request asked for a page path; if so it has been answered.
    bool serve(SimConnection& connection, const SimHttpRequest& request);

    // The paths asked for, with their queries, in order.
    QList<QByteArray> requests() const { return m_requests; }
    int requestCount(const QString& name) const { return m_counts.value(name); }
    void clear();

    // The documents as served.
    static QByteArray pdfDocument();
    static QByteArray textDocument();
    static QByteArray scriptPage();
    static QByteArray picture();

private:
    QList<QByteArray> m_requests;
    QHash<QString, int> m_counts;
};
