#pragma once

#include "platform/core/ArchiveValue.h"

#include <QByteArray>
#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>
#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Reads a keyed archive written by KeyedArchiver. Objects are built by the factory registered for
// their class name; inside a factory the decode methods read the object's keys.
//
// Reading never trusts the bytes: sizes and nesting are bounded, references are checked, and a
// problem (a missing or unknown class, a key of the wrong type, a loop of references, a factory
// that raised) gives the empty value in its place and is recorded in problems(). A missing key
// gives the empty value without a problem.
class KeyedUnarchiver {
public:
    using Factory = std::function<ArchivablePtr(KeyedUnarchiver&)>;

    // Classes register once at start-up (model code calls its own registration).
    static void registerClass(const QString& className, Factory factory);
    static bool isClassRegistered(const QString& className);

    // An unarchiver over the bytes; isValid() tells whether they hold an archive at all.
    static KeyedUnarchiver fromData(const QByteArray& data);
    // The root of the archive file, or nothing when the file is missing or holds no readable
    // archive. A file with problems is logged with its path and set aside (CorruptFile), so the
    // next save keeps its bytes; what could be read of it is still answered. When such a file
    // could not be moved, keptInPlace is set: writing over it would lose those bytes. A file that
    // may not be opened for lack of permission is not damaged: it stays in place (keptInPlace),
    // reported to DeniedFile.
    static std::optional<ArchiveValue> unarchiveObjectWithFile(const QString& path, bool* keptInPlace = nullptr);
    // The same, a part at a time, so a large archive is taken in across run-loop turns.
    class Slices;
    static std::unique_ptr<Slices> unarchiveObjectWithFileInSlices(const QString& path);

    bool isValid() const { return valid_; }
    // The root value; nothing when the data hold no archive.
    std::optional<ArchiveValue> decodeRoot();
    bool isDamaged() const { return !problems_.isEmpty(); }
    const QStringList& problems() const { return problems_; }
    // Inside a factory: records damage the object worked around (the object is still answered),
    // so a file holding it is set aside before it can be written over.
    void reportProblem(const QString& text) { problem(text); }

    // Inside a factory: the keys of the object being built.
    QString currentClassName() const;
    bool containsValueForKey(const QString& key) const;
    QString decodeString(const QString& key);
    qint32 decodeInt32(const QString& key);
    qint64 decodeInt64(const QString& key);
    double decodeDouble(const QString& key); // integers too
    bool decodeBool(const QString& key);
    QByteArray decodeBytes(const QString& key);
    QDateTime decodeDate(const QString& key);
    QStringList decodeStringList(const QString& key);
    QHash<QString, QString> decodeStringMap(const QString& key);
    ArchiveValue decodeValue(const QString& key);

    template <class T = Archivable> std::shared_ptr<T> decodeObject(const QString& key)
    {
        return cast<T>(decodeArchivable(key), key);
    }
    // Entries that are not T objects are left out (and recorded as problems).
    template <class T = Archivable> QList<std::shared_ptr<T>> decodeObjectList(const QString& key)
    {
        QList<std::shared_ptr<T>> objects;
        for (const ArchivablePtr& object : decodeArchivableList(key)) {
            if (auto typed = cast<T>(object, key))
                objects.append(std::move(typed));
        }
        return objects;
    }
    template <class T = Archivable> QHash<QString, std::shared_ptr<T>> decodeObjectMap(const QString& key)
    {
        QHash<QString, std::shared_ptr<T>> objects;
        const QHash<QString, ArchivablePtr> all = decodeArchivableMap(key);
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (auto typed = cast<T>(it.value(), key))
                objects.insert(it.key(), std::move(typed));
        }
        return objects;
    }
    // For a back-pointer to an object that may still be being built (a part naming its owner):
    // assign gets the object once it is complete, and is not called when there is none.
    void decodeWeakObject(const QString& key, std::function<void(const ArchivablePtr&)> assign);

private:
    enum class State : char { Fresh, Building, Done, Failed };
    struct Frame {
        QCborMap keys;
        QString className;
        int depth = 0;
    };
    struct Waiting {
        qsizetype index;
        std::function<void(const ArchivablePtr&)> assign;
    };

    KeyedUnarchiver() = default;
    // Takes the archive's top map (its objects apart) once its bytes are parsed.
    void adopt(const QCborMap& archive, std::optional<QCborArray> objects);
    // The file's bytes, or nothing when it is missing or cannot be read (then set aside, or kept
    // in place when it may not be read or moved).
    static std::optional<QByteArray> readArchiveFile(const QString& path, bool* keptInPlace);
    // A file whose archive had problems is set aside with them.
    static void setAsideIfDamaged(const QString& path, const KeyedUnarchiver& unarchiver, bool readSomething,
                                  bool* keptInPlace);

    template <class T> std::shared_ptr<T> cast(const ArchivablePtr& object, const QString& key)
    {
        if (object == nullptr)
            return nullptr;
        auto typed = std::dynamic_pointer_cast<T>(object);
        if (typed == nullptr)
            wrongClass(key, object);
        return typed;
    }

    void problem(const QString& text);
    void wrongType(const QString& key, const char* expected);
    void wrongClass(const QString& key, const ArchivablePtr& object);
    // The value stored under the key in the current object; undefined when absent.
    QCborValue raw(const QString& key) const;
    int valueDepth() const;
    bool isReference(const QCborValue& value) const;
    std::optional<qsizetype> referenceIndex(const QCborValue& value);
    ArchivablePtr object(const QCborValue& reference, int depth);
    ArchivablePtr build(qsizetype index, int depth);
    ArchiveValue value(const QCborValue& value, int depth);
    ArchivablePtr decodeArchivable(const QString& key);
    QList<ArchivablePtr> decodeArchivableList(const QString& key);
    QHash<QString, ArchivablePtr> decodeArchivableMap(const QString& key);

    bool valid_ = false;
    QCborArray objects_;
    QCborValue top_;
    std::vector<State> states_;
    std::vector<ArchivablePtr> built_;
    std::vector<Frame> frames_;
    std::vector<Waiting> waiting_;
    QStringList problems_;
};

// Reads an archive file in steps: its objects parsed a few at a time, then the items of a root
// list built a few at a time, then the parsed bytes let go of a few at a time. What it answers in
// the end, and what it does with a damaged file, are what unarchiveObjectWithFile does.
class KeyedUnarchiver::Slices {
public:
    // Works on until the deadline has passed; answers true once the archive is read.
    bool step(const QDeadlineTimer& deadline);
    bool isDone() const { return phase_ == Phase::Done; }
    // Once done: the root, or nothing when the file is missing or holds no readable archive.
    std::optional<ArchiveValue> takeRoot() { return std::exchange(root_, std::nullopt); }
    bool keptInPlace() const { return keptInPlace_; }

private:
    friend class KeyedUnarchiver;
    enum class Phase { Parse, Decode, Release, Done };
    Slices() = default;
    bool parseStep(const QDeadlineTimer& deadline);
    bool decodeStep(const QDeadlineTimer& deadline);
    bool releaseStep(const QDeadlineTimer& deadline);
    void finishParse();

    QString path_;
    Phase phase_ = Phase::Done;
    QByteArray data_;
    std::unique_ptr<QCborStreamReader> reader_;
    QCborMap archive_;
    std::optional<QCborArray> objects_;
    bool inObjects_ = false;
    KeyedUnarchiver unarchiver_;
    ArchiveValue::List items_;
    qsizetype next_ = 0;
    std::optional<ArchiveValue> root_;
    bool keptInPlace_ = false;
};
