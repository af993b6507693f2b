#pragma once

#include <QString>

#include <cstdint>

// The text keys the model files objects under and stores. Contacts are filed and looked up only
// through contact() / normalContactKey(), so every path agrees on one form.
class ModelKeys {
public:
    // A contact's user name in lower case with every U+0020 removed.
    static QString userKey(const QString& username);

    // Short service identifier, ":", the account's user name as the account holds it.
    static QString account(std::int32_t service, const QString& username);
    // Account key, "|", user key.
    static QString contact(const QString& accountKey, const QString& username);
    // The same key written over `key`, keeping its buffer: a lookup for every incoming message
    // then allocates nothing.
    static void contactInto(QString& key, const QString& accountKey, const QString& username);
    // Account key, "/", user key.
    static QString pounce(const QString& accountKey, const QString& username);
    // Account key, "|", room name as given (rooms keep their spelling).
    static QString room(const QString& accountKey, const QString& room);
    // Account key, "|", thread id.
    static QString thread(const QString& accountKey, const QString& threadId);
    // Account key, "|i|", invitation token.
    static QString invitation(const QString& accountKey, const QString& token);
    // "10:" and the address-book record id.
    static QString person(std::int32_t recordId);
    // Short service identifier, ":", the handle as a user key.
    static QString handle(std::int32_t service, const QString& handle);

    // A contact key text (stored, or typed by a caller) in the form contact() makes: the account
    // part before the first "|" as given, the rest as a user key. A text without "|" is answered
    // as it is.
    static QString normalContactKey(const QString& key);
};
