#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The product's exceptions carry a name (the kind of failure, used as an error type text) and a
// reason shown to the user or written to the log.
class PelluneException : public std::exception {
public:
    PelluneException(QString name, QString reason);
    ~PelluneException() override;

    const QString& name() const { return name_; }
    const QString& reason() const { return reason_; }
    // "name: reason", the text logs and alerts show as the exception's description.
    QString description() const;
    const char* what() const noexcept override;

    // Raises an exception named "NSException" with the given reason.
    [[noreturn]] static void raise(const QString& reason);

private:
    QString name_;
    QString reason_;
    QByteArray what_;
};
