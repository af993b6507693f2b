#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

class SimConnection;
struct SimHttpRequest;

// One picture (or any bytes) at "/pictures/<name>": a status and a body, with its length told
// truly, falsely or not at all, so the client's remote images meet every kind of web server.
struct SimPicture {
    enum class Length {
        Body,      // Content-Length is the body's size
        Announced, // Content-Length is `announced`, whatever the body holds
        None,      // no Content-Length: the body ends where the connection closes
    };
    int status = 200;
    QByteArray contentType = "image/png";
    QByteArray body;
    Length length = Length::Body;
    qint64 announced = 0;
    // After the body the connection stays open, as a server that has not sent all it announced.
    bool holdOpen = false;
};

// The simulator's pictures, served on its one loopback port beside the calls and file links.
class SimPictures {
public:
    static constexpr const char* kPrefix = "/pictures/";

    void add(const QString& name, const SimPicture& picture);
    void clear();
    // "http://127.0.0.1:PORT/pictures/<name>" for the simulator's address.
    static QString url(const QString& bootstrapUrl, const QString& name);
    // Whether the request asked for a picture path; if so it has been answered (404 for a name
    // not added).
    bool serve(SimConnection& connection, const SimHttpRequest& request);
    int requestCount(const QString& name) const { return m_requests.value(name); }

private:
    QHash<QString, SimPicture> m_pictures;
    QHash<QString, int> m_requests;
};
