#pragma once

#include <QMap>
#include <QString>

#include <functional>

// A call's named text parameters (and a frame's headers): name to value. A null value is sent as
// the name and "=" alone; callers leave out parameters they have no value for.
using CallParameters = QMap<QString, QString>;

// The text percent-encoded for a query-string value: UTF-8 bytes other than ASCII letters, digits
// and ! $ ' ( ) * , - . / : ; ? @ _ ~ become "%XX" (upper-case hex). "+", "&" and "=" are encoded
// too, so a value never splits a pair.
QString UrlEncode(const QString& text);

// "key=value" pairs joined by "&", values encoded, keys as they are. With the random prefix the
// text starts "_r_=" and a number, so equal calls never encipher alike; an empty dictionary gives
// the empty text either way.
QString QueryStringFromParameters(const CallParameters& parameters, bool withRandomPrefix);

// Where the prefix numbers come from: the C library generator, seeded once from the clock, unless
// a source is set (tests pin the number); an empty function restores the generator.
void setQueryStringRandomSource(std::function<int()> source);
