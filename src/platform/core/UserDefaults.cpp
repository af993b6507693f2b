/*
 * Keeps settings as a map of JSON-friendly values and stores them in one JSON file. The file is
 * read when the values are first needed. Setters normalize the value, change the map under the
 * mutex and mark it dirty, then have the main thread queue one step that writes the file and posts
 * the change notice. Typed getters convert what is stored, so a number saved as text can still be
 * read as a number. A file that may not be read, or is damaged and was not set aside, turns
 * writing off.
 */
#include "platform/core/UserDefaults.h"

#include "platform/core/CorruptFile.h"
#include "platform/core/DurableFile.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Paths.h"
#include "platform/core/PlatformLog.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TextValue.h"
#include "platform/core/Tunable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {
UserDefaults* g_standard = nullptr;

// Big files are not settings; refuse them rather than read them whole.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

// Names the queued notice, so that changed() can see whether one is already waiting.
const QString kChangeKey = QStringLiteral("postChange");

// The JSON-friendly form of a value, or an invalid QVariant when it has none.
QVariant normalized(const QVariant& value, int depth = 0)
{
    // The outermost value has depth 0, so depth 32 still passes. A value at depth 33 is refused,
    // and the whole tree with it, because each container gives up on a bad child.
    if (depth > 32)
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Beyond 9223372036854775807 the value no longer fits a signed integer and is kept as a
        // double, at the cost of its lowest digits.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return QVariant(value.toDouble());
        return QVariant(value.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = value.toDouble();
        // JSON has no form for NaN or infinity, so they are refused.
        return std::isfinite(d) ? QVariant(d) : QVariant();
    }
    case QMetaType::QString:
        return value;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& item : value.toList()) {
            QVariant n = normalized(item, depth + 1);
            // One bad item refuses the whole list; leaving it out would shift the items after it.
            if (!n.isValid())
                return QVariant();
            list.append(n);
        }
        return list;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend(); ++it) {
            QVariant n = normalized(it.value(), depth + 1);
            if (!n.isValid())
                return QVariant();
            map.insert(it.key(), n);
        }
        return map;
    }
    default:
        return QVariant();
    }
}

// Cuts off the fraction, so 2.9 gives 2 and -2.9 gives -2. The ends are tested first because
// casting a double outside the 64-bit range is undefined. The upper bound is 2^63, which a double
// holds exactly, while the largest qint64 is one less and cannot be held.
qint64 truncated(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}
} // namespace

// The shared store and its file, as a test bench notes them and puts them back: a store made
// since is dropped unwritten, one that was there gets its values again, and the file its bytes.
bool UserDefaults::trackStandard()
{
    // Added by hand and not through track(), since a copy of the pointer would keep neither the
    // values of the store nor the bytes of the file.
    TunableRegistry::entries().push_back(
        {[] {
             const QString path = standardFilePath();
             QFile file(path);
             const bool fileExisted = file.open(QIODevice::ReadOnly);
             const QByteArray bytes = fileExisted ? file.readAll() : QByteArray();
             // Only a store that uses the present path counts as existing; one with another path
             // is dropped on restore.
             const bool existed = g_standard != nullptr && g_standard->filePath() == path;
             const Kept kept = existed ? g_standard->keep() : Kept();
             return std::function<void()>([=] {
                 if (g_standard != nullptr && existed && g_standard->filePath() == path) {
                     g_standard->putBack(kept);
                 } else if (g_standard != nullptr) {
                     // Cleared first, as the destructor would otherwise write the dropped values
                     // to the file.
                     g_standard->dirty_ = false;
                     resetStandardUserDefaults();
                 }
                 QFile now(path);
                 if (!fileExisted) {
                     // The file is handled after the store, so nothing the store does on its way
                     // out can undo this.
                     QFile::remove(path);
                 } else if (!now.open(QIODevice::ReadOnly) || now.readAll() != bytes) {
                     now.close();
                     QFile back(path);
                     if (back.open(QIODevice::WriteOnly | QIODevice::Truncate))
                         back.write(bytes);
                 }
             });
         },
         [] {}});
    return true;
}

UserDefaults::Kept UserDefaults::keep() const
{
    QMutexLocker lock(&mutex_);
    return {values_, loaded_, writable_, dirty_};
}

// The flags go back together with the values: a store noted before its first read becomes unloaded
// again and reads the file at the next access.
void UserDefaults::putBack(const Kept& kept)
{
    QMutexLocker lock(&mutex_);
    values_ = kept.values;
    loaded_ = kept.loaded;
    writable_ = kept.writable;
    dirty_ = kept.dirty;
}

namespace {
// Registers during static initialization, so a snapshot covers the store even before it is first
// made. The list is a function-local static, which makes this work in whatever order the files are
// initialized.
[[maybe_unused]] const bool standardTracked = UserDefaults::trackStandard();
} // namespace

UserDefaults& UserDefaults::standardUserDefaults()
{
    if (g_standard == nullptr) {
        g_standard = new UserDefaults(standardFilePath());
        static bool savesOnQuit = false;
        QCoreApplication* app = QCoreApplication::instance();
        // Connected just once, however often the store is made anew. The lambda reads the global
        // pointer instead of capturing the object, so it saves whichever store exists at quit.
        // Without an application object the flag stays false, and the next creation tries again.
        if (app != nullptr && !savesOnQuit) {
            savesOnQuit = true;
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
                if (g_standard != nullptr)
                    g_standard->synchronize();
            });
        }
    }
    return *g_standard;
}

// References handed out earlier dangle after this. Unsaved changes are written by the destructor,
// and the next request makes a new store that reads the file again.
void UserDefaults::resetStandardUserDefaults()
{
    delete g_standard;
    g_standard = nullptr;
}

QString UserDefaults::standardFilePath()
{
    return Paths::configPath() + QStringLiteral("/UserDefaults.json");
}

UserDefaults::UserDefaults(QString filePath) : filePath_(std::move(filePath)) {}

UserDefaults::~UserDefaults()
{
    // Changes of the current turn may still be waiting for their queued write, which does not run
    // once the store is gone.
    if (dirty_)
        synchronize();
}

// The caller holds mutex_. It is const because the getters trigger the load.
void UserDefaults::loadLocked() const
{
    if (loaded_)
        return;
    // Set before reading, so a failed read is not tried again at each access. A missing file
    // simply leaves the store empty.
    loaded_ = true;
    if (!QFileInfo::exists(filePath_))
        return;
    QFile file;
    QString problem;
    QByteArray data;
    // The size is checked before the file is opened, so an oversized one is never read into
    // memory.
    if (QFileInfo(filePath_).size() > kMaxFileBytes) {
        problem = QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes);
    } else if (const auto opened = CorruptFile::openForReading(file, filePath_, &problem);
               opened != CorruptFile::Opening::Opened) {
        // A file we may not read is not damaged: it stays, and is not written over.
        if (opened == CorruptFile::Opening::Denied)
            writable_ = false;
        // Only Failed goes on to the problem check below. The other outcomes end here with an
        // empty store, and Denied has also turned writing off.
        if (opened != CorruptFile::Opening::Failed)
            return;
    } else {
        data = file.readAll();
        file.close();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(data, &error);
        if (error.error != QJsonParseError::NoError)
            problem = QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset);
        else if (!document.isObject())
            problem = QStringLiteral("not a JSON object");
        else
            values_ = document.object().toVariantMap();
    }
    // With a problem, values_ is still empty. If setting the file aside gives back no name,
    // writing is turned off; otherwise the next write makes a new file.
    if (problem.isEmpty())
        return;
    // Start empty; never write over a file we could not read.
    if (CorruptFile::setAside(filePath_, QStringLiteral("user defaults: ") + problem).isEmpty())
        writable_ = false;
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    QMutexLocker lock(&mutex_);
    loadLocked();
    // A missing key gives an invalid QVariant, which the typed getters turn into their default: a
    // null string, false or 0.
    return values_.value(key);
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        // The shortest text that reads back as the same double, so 0.1 gives "0.1" and not a long
        // row of digits.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return QString();
    }
}

bool UserDefaults::boolForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0;
    case QMetaType::QString:
        // Text follows its own rules: "YES" and "10" are true, "no" and "on" are false.
        return TextValue::boolValue(value.toString());
    default:
        return false;
    }
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return truncated(value.toDouble());
    case QMetaType::QString:
        return TextValue::integerValue(value.toString());
    default:
        return 0;
    }
}

double UserDefaults::doubleForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::LongLong:
        // Integers beyond 2^53 may be rounded to the nearest double.
        return static_cast<double>(value.toLongLong());
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return TextValue::doubleValue(value.toString());
    default:
        return 0;
    }
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    // Setting an invalid value is the same as removing the key.
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    const QVariant stored = normalized(value);
    // A refused value is logged and leaves the earlier one in place.
    if (!stored.isValid()) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("user defaults: value of type %1 for key %2 refused")
                        .arg(QString::fromLatin1(value.typeName()), key));
        return;
    }
    {
        QMutexLocker lock(&mutex_);
        loadLocked();
        const auto found = values_.constFind(key);
        // The type is compared too, because QVariant finds the integer 1 equal to the double 1.0
        // and the change of type would be lost. Setting the same value again causes neither a
        // write nor a notice.
        if (found != values_.cend() && found.value().typeId() == stored.typeId() && found.value() == stored)
            return;
        values_.insert(key, stored);
        dirty_ = true;
    }
    // Outside the block, so mutex_ is free while the run loop is called; the later write takes it
    // again.
    changed();
}

void UserDefaults::setBool(bool value, const QString& key)
{
    setObject(QVariant(value), key);
}

void UserDefaults::setInteger(qint64 value, const QString& key)
{
    setObject(QVariant(value), key);
}

void UserDefaults::setDouble(double value, const QString& key)
{
    setObject(QVariant(value), key);
}

void UserDefaults::setString(const QString& value, const QString& key)
{
    // A null string removes the key, while an empty one is stored as text.
    if (value.isNull())
        removeObjectForKey(key);
    else
        setObject(QVariant(value), key);
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    {
        QMutexLocker lock(&mutex_);
        loadLocked();
        // Removing a key that is not there changes nothing and sends no notice.
        if (values_.remove(key) == 0)
            return;
        dirty_ = true;
    }
    changed();
}

QVariantMap UserDefaults::dictionaryRepresentation() const
{
    QMutexLocker lock(&mutex_);
    loadLocked();
    return values_;
}

// On the main thread the lambda runs at once; from another thread it is queued and the setter does
// not wait. It may then run after the store has ended, so the owner is checked before this is
// used. The pending check sits inside the lambda because isPending() answers on the main thread
// only.
void UserDefaults::changed()
{
    // One notice and one write for all the changes of a turn.
    RunLoop::performOnMainThread(
        [this, owner = Owner(lifetime_)] {
            // With three setters in one turn, the first queues the call and the other two find it
            // pending.
            if (owner.isAlive() && !RunLoop::isPending(owner, kChangeKey))
                RunLoop::performLater(owner, kChangeKey, 0, [this] { postChange(); });
        },
        RunLoop::isMainThread());
}

void UserDefaults::postChange()
{
    // Written first, so the file is up to date when observers hear of the change. The mutex is
    // released again by then, so they can use the store. The notice goes out even if the write
    // failed.
    synchronize();
    UserDefaultsDidChangeNotification.post(this);
}

bool UserDefaults::synchronize()
{
    QMutexLocker lock(&mutex_);
    // With nothing to write, the answer tells whether writing is allowed. Dirty values have been
    // loaded before, as the setters load first, so a write keeps the other keys of the file.
    if (!dirty_)
        return writable_;
    return writeLocked();
}

// The caller holds mutex_.
bool UserDefaults::writeLocked()
{
    // The values stay usable in memory, but they are not saved.
    if (!writable_) {
        platformLog(PlatformLogLevel::Error,
                    QStringLiteral("user defaults not written: %1 could not be read and is kept").arg(filePath_));
        return false;
    }
    const QByteArray data =
        QJsonDocument(QJsonObject::fromVariantMap(values_)).toJson(QJsonDocument::Indented);
    // A failed write leaves dirty_ set, so the next synchronize() tries again.
    if (!DurableFile::write(filePath_, data))
        return false;
    dirty_ = false;
    return true;
}
