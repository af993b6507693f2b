#pragma once

#include <QString>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

// Object and list helpers.

// Equal when both are absent, unequal when only one is, else the values' own equality.
// Works for anything that tests as absent and dereferences: shared_ptr, optional, raw pointers.
template <class Nullable> bool isEqualNullable(const Nullable& a, const Nullable& b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

// A null QString is the absent text; it differs from the empty one here.
inline bool isEqualNullable(const QString& a, const QString& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a == b;
}

// The readable name of the object's dynamic class, for log entries.
template <class T> QString className(const T& object)
{
    const char* mangled = typeid(object).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
}

// The first element, or a default-constructed one (a null pointer, a null text) for an empty list.
template <class List> typename List::value_type firstObject(const List& list)
{
    if (list.empty())
        return typename List::value_type{};
    return *list.begin();
}
