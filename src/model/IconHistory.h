#pragma once

#include "platform/core/Archivable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class Icon;
class KeyedArchiver;
class KeyedUnarchiver;
class UserAccount;

// The icons an own account used before its current one, newest first, each in its own file
// ("icon.<service>.<account>.<suffix>"), so the icon picker can offer them again. The history
// itself is the archive "history.<service>.<account>".
class IconHistory : public Archivable, public std::enable_shared_from_this<IconHistory> {
public:
    static constexpr int kMaxEntries = 20;

    explicit IconHistory(const std::shared_ptr<UserAccount>& owner);
    ~IconHistory() override;

    // The account's history from its file, or a new empty one.
    static std::shared_ptr<IconHistory> iconHistoryForOwner(const std::shared_ptr<UserAccount>& owner);
    static QString historyFilePath(const UserAccount& owner);

    // Puts the icon first (an icon already kept moves to the front), trims to the newest 20 and
    // saves the history. Failures are logged; the history stays as far as it got.
    void addToHistory(const Icon& icon);
    // The icons that could be loaded, newest first; entries whose file is gone are dropped.
    QList<std::shared_ptr<Icon>> icons();
    int count() const { return static_cast<int>(historySuffixes_.size()); }
    const std::shared_ptr<UserAccount>& userAccount() const { return userAccount_; }
    void clearHistory();

    const QStringList& historySuffixes() const { return historySuffixes_; }
    const QStringList& historyHashes() const { return historyHashes_; }
    // The highest suffix number given out so far.
    std::int32_t maxCount() const { return maxCount_; }

    static constexpr const char* kClassName = "IconHistory";
    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    static std::shared_ptr<IconHistory> initWithCoder(KeyedUnarchiver& coder);

private:
    bool save();

    QStringList historySuffixes_;
    QStringList historyHashes_;
    std::shared_ptr<UserAccount> userAccount_;
    std::int32_t maxCount_ = 0;
};
