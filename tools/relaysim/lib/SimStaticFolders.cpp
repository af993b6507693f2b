/*
 * Serves files from folders, each registered under a path prefix. A request's path is decoded and
 * compared with the prefixes; the first match counts the request, answers it with the file or an
 * error, and closes the connection. A path under no prefix leaves the connection untouched for the
 * caller.
 */
#include "SimStaticFolders.h"

#include "SimConnection.h"
#include "SimHttp.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace {

QByteArray contentType(const QString& name)
{
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg")))
        return "image/jpeg";
    if (lower.endsWith(QLatin1String(".png")))
        return "image/png";
    if (lower.endsWith(QLatin1String(".html")))
        return "text/html; charset=utf-8";
    return "application/octet-stream";
}

} // namespace

void SimStaticFolders::add(const QString& prefix, const QString& folder)
{
    m_folders.insert(prefix, folder);
}

void SimStaticFolders::clear()
{
    m_folders.clear();
    m_requests.clear();
}

bool SimStaticFolders::serve(SimConnection& connection, const SimHttpRequest& request)
{
    // The query is cut off before decoding, so an encoded question mark stays part of the file
    // name.
    const QString path = QUrl::fromPercentEncoding(request.path.split('?').constFirst());
    // The hash has no fixed order, so no prefix should be the beginning of another.
    for (auto it = m_folders.constBegin(); it != m_folders.constEnd(); ++it) {
        if (!path.startsWith(it.key()))
            continue;
        // Counted under the full decoded path, prefix included, whatever the answer turns out to
        // be.
        m_requests[path] += 1;
        QString name = path.mid(it.key().size());
        // A folder's own address answers its index page.
        if (name.isEmpty())
            name = QStringLiteral("index.html");
        QFile file(QDir(it.value()).filePath(name));
        const bool inside =
            !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String("..");
        // The file is opened last, so a wrong method or a refused name never gets that far.
        if (request.method != "GET" || !inside || !file.open(QIODevice::ReadOnly)) {
            connection.write(SimHttp::response(request.method != "GET" ? 405 : 404, {}, {}, false));
        } else {
            connection.write(
                SimHttp::response(200, {{"Content-Type", contentType(name)}}, file.readAll(), false));
        }
        connection.close();
        return true;
    }
    return false;
}
