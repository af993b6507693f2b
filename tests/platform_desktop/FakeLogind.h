#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <vector>

// logind as far as the client uses it, on a connection of its own: Inhibit answers the write end
// of a real pipe whose other end this side watches, InhibitDelayMaxUSec is a property, and
// PrepareForSleep goes out on demand.
class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
    Q_PROPERTY(qulonglong InhibitDelayMaxUSec READ inhibitDelayMaxUSec)
public:
    struct Lock {
        QString what, who, why, mode;
        int readEnd = -1;
    };

    explicit FakeLogind(qulonglong delayUsec = 5000000);
    ~FakeLogind() override;

    qulonglong inhibitDelayMaxUSec() const { return delayUsec_; }
    void setRefusing(bool refusing) { refusing_ = refusing; }
    void emitPrepareForSleep(bool start);

    const std::vector<Lock>& locks() const { return locks_; }
    // Whether any descriptor of the lock is still open somewhere.
    bool isOpen(size_t index) const;
    int openCount() const;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode);

private:
    QDBusConnection bus_;
    qulonglong delayUsec_;
    bool refusing_ = false;
    std::vector<Lock> locks_;
};
