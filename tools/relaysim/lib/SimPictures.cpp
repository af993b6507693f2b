/*
 * Keeps a table of named answers and serves them to GET requests under one path prefix. A
 * request's query is dropped and its name counted and looked up, then the head and body are
 * written in one go, with a length that may be true, false or missing.
 */
#include "SimPictures.h"

#include "SimConnection.h"
#include "SimHttp.h"

void SimPictures::add(const QString& name, const SimPicture& picture)
{
    m_pictures.insert(name, picture);
}

void SimPictures::clear()
{
    m_pictures.clear();
    m_requests.clear();
}

QString SimPictures::url(const QString& bootstrapUrl, const QString& name)
{
    return bootstrapUrl + QLatin1String(kPrefix) + name;
}

bool SimPictures::serve(SimConnection& connection, const SimHttpRequest& request)
{
    const QByteArray path = request.path.split('?').constFirst();
    if (request.method != "GET" || !path.startsWith(kPrefix))
        return false;
    const QString name = QString::fromUtf8(path.mid(qstrlen(kPrefix)));
    // Counted before the lookup, so a name that was never added still gets a count along with its
    // 404.
    m_requests[name] += 1;
    const auto it = m_pictures.constFind(name);
    if (it == m_pictures.constEnd()) {
        connection.write(SimHttp::response(404, {}, {}, false));
        connection.close();
        return true;
    }
    const SimPicture& p = *it;
    // With Announced, a 10-byte body and announced 50 go out as "Content-Length: 50".
    QByteArray head = "HTTP/1.1 " + QByteArray::number(p.status) + ' ' + SimHttp::reasonPhrase(p.status) + "\r\n";
    head += "Content-Type: " + p.contentType + "\r\n";
    if (p.length != SimPicture::Length::None)
        head += "Content-Length: " +
                QByteArray::number(p.length == SimPicture::Length::Body ? p.body.size() : p.announced) + "\r\n";
    // Every answer ends its connection: a body that lied about its length must not run into the next one.
    head += "Connection: close\r\n\r\n";
    connection.write(head + p.body);
    if (!p.holdOpen)
        connection.close();
    return true;
}
