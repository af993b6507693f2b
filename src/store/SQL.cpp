#include "store/SQL.h"

#include "foundation/Log.h"
#include "model/ErrorAlertPort.h"
#include "platform/core/CorruptFile.h"
#include "platform/core/DeniedFile.h"
#include "platform/core/Exception.h"
#include "platform/core/RunLoop.h"
#include "store/RecordBatch.h"
#include "store/SqliteColumn.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct SharedStore {
    std::unique_ptr<Persistence> persistence;
    int generation = 0;
    bool toldReadOnly = false;
};

SharedStore& shared()
{
    static SharedStore s;
    return s;
}

// Once a run: the user made the file so, and may want it so; what comes in or goes out meanwhile
// is shown but not stored.
void tellReadOnly(const QString& path, bool opened)
{
    SharedStore& s = shared();
    if (s.toldReadOnly)
        return;
    s.toldReadOnly = true;
    const QString shown =
        opened ? QStringLiteral("shows the messages saved before, but saves no new ones")
               : QStringLiteral("could not open the messages saved there, and saves no new ones");
    const QString message =
        QStringLiteral("%1 may only be read, so Pellune IM %2. Make the file writable again "
                       "(mode 600), then start Pellune IM again.")
            .arg(path, shown);
    // Not from inside the statement that opened the store: the alert comes up on the next turn.
    RunLoop::performOnMainThread([message] {
        if (ErrorAlertPort* alerts = ErrorAlertPort::current())
            alerts->showError(QStringLiteral("Messages Not Saved"), message);
    });
}

// Why the store could not be opened, when it is the user's doing rather than damage: a folder
// that may not be opened, or a file that may not be written.
void tellUnopened(const QString& path)
{
    const QFileInfo file(path);
    if (DeniedFile::checkFolder(file.absolutePath()))
        return;
    if (!file.isFile())
        return;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    else if (DeniedFile::isDenial(errno))
        tellReadOnly(path, false);
}

} // namespace

Persistence* SQL::persistence()
{
    SharedStore& s = shared();
    if (!s.persistence) {
        const auto open = [&s] {
            try {
                s.persistence = std::make_unique<Persistence>();
                ++s.generation;
                return true;
            } catch (const PelluneException& e) {
                Log::error([&] { return e.reason(); });
                return false;
            }
        };
        // A file that is no database (or a damaged one) is moved aside intact and a fresh store
        // takes its place: without one, every message from now on would be lost.
        const QString path = Persistence::databasePath();
        if (!open() && Persistence::isDamagedDatabase(path) &&
            !CorruptFile::setAside(path, QStringLiteral("database")).isEmpty())
            open();
        if (!s.persistence)
            tellUnopened(path);
        else if (s.persistence->isReadOnly())
            tellReadOnly(path, true);
    }
    return s.persistence.get();
}

void SQL::setPersistence(std::unique_ptr<Persistence> persistence)
{
    SharedStore& s = shared();
    RecordBatch::reset();
    s.persistence = std::move(persistence);
    ++s.generation;
    s.toldReadOnly = false;
}

int SQL::generation()
{
    return shared().generation;
}

QString SQL::toSQL(const QString& text)
{
    QString quoted = text;
    return quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
}

QString SQL::quoteSQLNullable(const QString& text)
{
    if (text.isNull())
        return QStringLiteral("NULL");
    return QLatin1Char('\'') + toSQL(text) + QLatin1Char('\'');
}

Statement SQL::query(const QString& sql, const QVariantList& args)
{
    Persistence* p = persistence();
    return p != nullptr ? p->query(sql, args) : Statement();
}

int SQL::queryLong(const QString& sql, const QVariantList& args, bool* ok)
{
    if (Persistence* p = persistence())
        return p->queryLong(sql, args, ok);
    if (ok != nullptr)
        *ok = false;
    return 0;
}

bool SQL::update(const QString& sql, const QVariantList& args)
{
    Persistence* p = persistence();
    return p != nullptr && p->update(sql, args);
}

Statement SQL::prepared(const StatementText& sql)
{
    Persistence* p = persistence();
    return p != nullptr ? p->prepared(sql) : Statement();
}

bool SQL::run(const Statement& statement)
{
    Persistence* p = persistence();
    return p != nullptr && p->run(statement);
}

bool SQL::store(const QString& key, const QString& value)
{
    // One statement replaces the row, so a failure keeps the old value.
    if (value.isNull())
        return deleteKey(key);
    return update(QStringLiteral("INSERT OR REPLACE INTO Variables (Key,Value) VALUES (?,?)"), {key, value});
}

QString SQL::retrieve(const QString& key)
{
    Statement statement = query(QStringLiteral("SELECT Value FROM Variables WHERE Key=?"), {key});
    if (!statement)
        return QString();
    const int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_ROW)
        return sqlite3_column_string(statement.get(), 0);
    if (rc != SQLITE_DONE)
        Log::error([&] {
            return QStringLiteral("read statement error, key=%1, error=%2").arg(key, QString::number(rc));
        });
    return QString();
}

bool SQL::deleteKey(const QString& key)
{
    return update(QStringLiteral("DELETE FROM Variables WHERE Key=?"), {key});
}

void SQL::close()
{
    if (Persistence* p = shared().persistence.get()) {
        RecordBatch::flush();
        p->close();
    }
}
