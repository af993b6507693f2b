#pragma once

#include "platform/core/Archivable.h"
#include "platform/graphics/Image.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <memory>

class BuddyAccount;
class KeyedArchiver;
class KeyedUnarchiver;
class UserAccount;

// A buddy icon: the relay server's hash text and the image data. Each own account and each
// contact keeps its current icon as a one-object archive in the documents folder.
class Icon : public Archivable {
public:
    Icon();
    Icon(const QString& hash, const QByteArray& imageData);
    ~Icon() override;

    // Null when absent; empty or the no-icon hash when the account has no icon.
    const QString& hash() const { return hash_; }
    const QByteArray& imageData() const { return imageData_; }
    // The no-icon picture for a no-icon hash; otherwise the full picture made from the data (kept),
    // for where an icon is shown large.
    Image image() const;
    // The picture made at the size it is shown (points, at the screen's scale), fitting it and
    // keeping its shape; not kept. Tiles take this: the full picture of a large icon costs far
    // more than the few pixels they show.
    Image image(const QSizeF& size) const;
    bool isNoIcon() const;

    // "icon.<service>.<account>[.<contact>][.<suffix>]" in the documents folder; each part made
    // safe with fileNamePart().
    static QString iconFilePath(const UserAccount& account, const QString& buddyUsername,
                                const QString& suffix);
    // A part of a file name: "%", "/", "\" and control characters are percent-escaped, so no part
    // leaves the folder and two different texts never give one name. Ordinary names stay as they
    // are.
    static QString fileNamePart(const QString& text);

    // The stored icon, or a new empty one.
    static std::shared_ptr<Icon> iconForUserAccount(const UserAccount& account);
    // The stored history icon, or null.
    static std::shared_ptr<Icon> iconForUserAccount(const UserAccount& account, const QString& suffix);
    static std::shared_ptr<Icon> iconForBuddyAccount(const BuddyAccount& contact);
    bool storeForUserAccount(const UserAccount& account) const;
    bool storeForUserAccount(const UserAccount& account, const QString& suffix) const;
    // A no-icon icon deletes the contact's file instead.
    bool storeForBuddyAccount(const BuddyAccount& contact) const;
    static void deleteForUserAccount(const UserAccount& account, const QString& suffix);

    static QString noIconHash();
    // Yes for the no-icon hash and the empty text, no for an absent (null) hash.
    static bool isNoIconHash(const QString& hash);
    static std::shared_ptr<Icon> noIconIcon();
    static Image noIconImageMedium();
    static QSizeF iconSizeMedium() { return QSizeF(42, 42); }

    static constexpr const char* kClassName = "Icon";
    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    static std::shared_ptr<Icon> initWithCoder(KeyedUnarchiver& coder);

private:
    static std::shared_ptr<Icon> load(const QString& path);
    bool storeAt(const QString& path) const;

    QString hash_;
    QByteArray imageData_;
    mutable Image image_;
    mutable bool imageMade_ = false;
};
