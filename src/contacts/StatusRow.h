#pragma once

#include "platform/core/Archivable.h"

#include <QString>

#include <cstdint>
#include <memory>

class KeyedUnarchiver;

// One presence the user can choose on the status screen: a mode with the standard text or with
// a message of the user's own. Saved messages are archived in "pelluneIMCustomStatus".
class StatusRow : public Archivable {
public:
    StatusRow(std::int32_t mode, const QString& statusMessage, bool custom);
    ~StatusRow() override;

    std::int32_t mode() const { return mode_; }
    // Null for none.
    const QString& statusMessage() const { return statusMessage_; }
    bool isCustomMessage() const { return custom_; }

    // Same mode, and the same message (a row without one matches only no message).
    bool matches(std::int32_t mode, const QString& statusMessage) const;
    // The messages compared without regard to case: negative, 0 or positive.
    int compareByStatusMessage(const StatusRow& other) const;

    static constexpr const char* kClassName = "StatusRow";
    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    static std::shared_ptr<StatusRow> initWithCoder(KeyedUnarchiver& coder);
    // Once, before the first archive with rows is read; again changes nothing.
    static void registerArchiveClass();

private:
    std::int32_t mode_;
    QString statusMessage_;
    bool custom_;
};
