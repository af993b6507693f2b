#pragma once

#include "contacts/BuddyListGroupDataSource.h"

#include <QList>

#include <memory>

class BuddyAccount;

// The model's contact list of one section as a list of rows, made again only when the model
// hands out a new list (the model keeps one list until its members change), so an unchanged
// section answers the very same rows.
class AccountListCache {
public:
    const AccountList& rowsFor(const QList<std::shared_ptr<BuddyAccount>>& contacts);
    static AccountList converted(const QList<std::shared_ptr<BuddyAccount>>& contacts);
    // The same list: sharing one copy's data, or both empty.
    template <class T> static bool isSameList(const QList<T>& a, const QList<T>& b)
    {
        return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
    }

private:
    // Kept so its data cannot be freed and reused by a later list while it is compared.
    QList<std::shared_ptr<BuddyAccount>> source_;
    AccountList rows_;
    bool filled_ = false;
};
