#pragma once

#include "model/InstantMessage.h"

#include <QHash>

#include <cstdint>
#include <memory>
#include <optional>

// The messages a chat stream keeps in memory, oldest first (ascending ids), ending at the newest:
// a window that pages reach back into. It may be absent (nothing loaded), which reads as empty.
//
// It stays bounded: while no reader holds it, messages arriving at its end let the oldest go, so
// only the newest pages stay (more when more are unread); they come back from the store with the
// next page. A reader holds it from the first time it takes the window until the stream drops it,
// since a screen that shows the window pages on from its first message. Messages let go are
// remembered weakly: one paged in again while somebody still holds it (the send queue, a screen)
// comes back as that same object, state and all, not as a second copy of its row.
class MessageWindow {
public:
    bool isLoaded() const { return messages_.has_value(); }
    qsizetype size() const { return messages_ ? messages_->size() : 0; }
    // Created empty when absent.
    InstantMessageList& list();
    // ChatStorePort::kAll when absent or empty.
    std::int32_t earliestID() const;
    // The loaded message of that id, or one let go that is still held elsewhere; none otherwise.
    std::shared_ptr<InstantMessage> find(std::int32_t messageID) const;

    // Puts an ascending page in front, without the messages that overlap the window (logged), each
    // message still held elsewhere taking the place of its new copy. An empty page changes nothing.
    void mergePageBefore(const InstantMessageList& page);

    // A reader took the window.
    void hold() { held_ = true; }
    bool isHeld() const { return held_; }
    // Unless held: when the window has grown a page past the newest pages (and the `unread`
    // messages, when they are more), the oldest go until those remain. Callers let go only what the
    // store can page in again.
    void letGoOfOldPages(std::int64_t unread);
    // Absent, and held by no one.
    void drop();

private:
    void letGo(qsizetype count);

    std::optional<InstantMessageList> messages_;
    bool held_ = false;
    QHash<std::int32_t, std::weak_ptr<InstantMessage>> letGo_;
    // The size of letGo_ after its last sweep: it is swept again once it has doubled, so a
    // flood into a shown chat (whose rows hold every message) does not walk it each page.
    qsizetype sweptSize_ = 0;
    static constexpr qsizetype kSweepSlack = 64;
    void forgetGone();
};
