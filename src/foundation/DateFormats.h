#pragma once

#include <QLocale>
#include <QString>

// The locale-aware formats of the date texts, worked out once per locale. The locale has a
// short and a long time style; the minute style drops seconds from the short one, the second
// style drops the time zone from the long one, so both read alike in every locale.
class DateFormats {
public:
    static const DateFormats& shared();
    static DateFormats forLocale(const QLocale& locale);

    QLocale locale;
    QString timeMinutes;
    QString timeSeconds;
    QString dateShort;
    QString dateLong;
};
