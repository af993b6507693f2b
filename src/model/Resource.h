#pragma once

#include "platform/core/Archivable.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class Account;
class BuddyAccount;
class KeyedArchiver;
class KeyedUnarchiver;

// Presence modes. Modes come from archives and the wire; anything outside 0..6 reads as offline.
enum Mode : std::int32_t {
    ModeOffline = 0,
    ModeInvisible = 1,
    ModeXA = 2,
    ModeAway = 3,
    ModeAvailable = 4,
    ModeChat = 5,
    ModeDND = 6,
};
inline constexpr std::int32_t kModeCount = 7;

// Sort order of the modes, indexed by mode; a smaller value sorts first (available, chat, away,
// extended away, do-not-disturb, invisible, offline).
inline constexpr std::array<std::int32_t, kModeCount> MODE_ORDER_VALUE{7, 6, 4, 3, 1, 2, 5};

// One signed-on client of a contact, and the mode vocabulary.
class Resource : public Archivable {
public:
    // A mode as it may be used to index mode tables: outside 0..6 gives offline.
    static std::int32_t normalizedMode(std::int64_t mode);
    static QString stringFromMode(std::int32_t mode);
    static std::int32_t modeFromString(const QString& text);
    static QString stringDisplayFromMode(std::int32_t mode);
    // The display text with each word capitalized ("Away", "Out (Extended Away)").
    static QString capitalizedDisplayFromMode(std::int32_t mode);
    // -1, 0 or 1 by MODE_ORDER_VALUE.
    static int compareModes(std::int32_t a, std::int32_t b);
    // The one-line status shown under a name; a null text when there is none to show.
    static QString formatedDisplayStatusForAccount(const Account& account, bool nilIfNoStatus);

    Resource(const std::shared_ptr<BuddyAccount>& owner, const QString& name, std::int32_t mode,
             const QString& statusMessage = QString(), std::int32_t priority = -1);
    ~Resource() override;

    std::shared_ptr<BuddyAccount> buddyAccount() const { return buddyAccount_.lock(); }
    const QString& name() const { return name_; }
    std::int32_t mode() const { return mode_; }
    const QString& statusMessage() const { return statusMessage_; }
    std::int32_t priority() const { return priority_; }

    void movedToNewBuddyAccountInstance(const std::shared_ptr<BuddyAccount>& owner);

    bool isEqual(const Resource& other) const;
    size_t hash() const;
    QString description() const;
    // The status text, else the short mode string with a capital first letter (Xa, Dnd).
    QString formatedDisplayStatus() const;

    static constexpr const char* kClassName = "Resource";
    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    static std::shared_ptr<Resource> initWithCoder(KeyedUnarchiver& coder);

private:
    std::weak_ptr<BuddyAccount> buddyAccount_;
    QString name_;
    std::int32_t mode_ = ModeOffline;
    QString statusMessage_;
    std::int32_t priority_ = -1;
};
