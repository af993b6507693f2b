#pragma once

#include <QHash>
#include <QString>

class SimConnection;
struct SimHttpRequest;

// Folders of files served as they are, each under a path prefix ("/wallpapers/" -> a folder), as a
// plain web server would: GET "<prefix><name>" answers the file of that name in the folder, 404
// for a name that is missing or would leave it; GET "<prefix>" answers its "index.html".
class SimStaticFolders {
public:
    // The prefix starts and ends with "/".
    void add(const QString& prefix, const QString& folder);
    void clear();
    // Whether the request asked for a path under a prefix; if so it has been answered.
    bool serve(SimConnection& connection, const SimHttpRequest& request);
    int requestCount(const QString& path) const { return m_requests.value(path); }

private:
    QHash<QString, QString> m_folders;
    QHash<QString, int> m_requests;
};
