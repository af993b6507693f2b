/*
 * Builds the exception's text once, at construction, so what() can hand out a stored pointer
 * without allocating.
 */
#include "platform/core/Exception.h"

#include <utility>

// what_ is declared last, so name_ and reason_ are already set when description() reads them.
PelluneException::PelluneException(QString name, QString reason)
    : name_(std::move(name)), reason_(std::move(reason)), what_(description().toUtf8())
{
}

PelluneException::~PelluneException() = default;

QString PelluneException::description() const
{
    return reason_.isEmpty() ? name_ : name_ + QStringLiteral(": ") + reason_;
}

const char* PelluneException::what() const noexcept
{
    return what_.constData();
}

void PelluneException::raise(const QString& reason)
{
    throw PelluneException(QStringLiteral("NSException"), reason);
}
