#include "model/MessageWindow.h"

#include "foundation/Log.h"
#include "foundation/Preferences.h"
#include "model/ChatStorePort.h"
#include "model/DomainPort.h"

#include <algorithm>

void MessageWindow::forgetGone()
{
    if (letGo_.size() < 2 * sweptSize_ + kSweepSlack)
        return;
    for (auto it = letGo_.begin(); it != letGo_.end();) {
        if (it->expired())
            it = letGo_.erase(it);
        else
            ++it;
    }
    sweptSize_ = letGo_.size();
}

InstantMessageList& MessageWindow::list()
{
    if (!messages_)
        messages_.emplace();
    return *messages_;
}

std::int32_t MessageWindow::earliestID() const
{
    if (!messages_ || messages_->isEmpty())
        return ChatStorePort::kAll;
    return messages_->first()->messageID();
}

std::shared_ptr<InstantMessage> MessageWindow::find(std::int32_t messageID) const
{
    if (messages_) {
        const auto at = std::lower_bound(
            messages_->cbegin(), messages_->cend(), messageID,
            [](const std::shared_ptr<InstantMessage>& m, std::int32_t id) { return m->messageID() < id; });
        if (at != messages_->cend() && (*at)->messageID() == messageID)
            return *at;
    }
    return letGo_.value(messageID).lock();
}

void MessageWindow::mergePageBefore(const InstantMessageList& page)
{
    if (page.isEmpty())
        return;
    InstantMessageList& window = list();
    const std::int32_t earliest = earliestID();
    InstantMessageList merged = page;
    // A message of the window itself (same id) is an overlap too.
    while (!merged.isEmpty() && !window.isEmpty() && merged.last()->messageID() >= earliest) {
        Log::error([&] {
            return QStringLiteral("OVERLAP MESSAGE %1, REMOVING DUPLICATE")
                .arg(QString::number(merged.last()->messageID()));
        });
        merged.removeLast();
    }
    if (!letGo_.isEmpty()) {
        for (auto& message : merged) {
            const auto found = letGo_.constFind(message->messageID());
            if (found == letGo_.cend())
                continue;
            if (auto held = found->lock())
                message = std::move(held);
            letGo_.erase(found);
        }
    }
    merged.append(window);
    window = std::move(merged);
}

void MessageWindow::letGoOfOldPages(std::int64_t unread)
{
    if (held_ || !messages_)
        return;
    const std::int64_t pages = std::int64_t(Preferences::initialMessageLoadCount()) +
                               std::int64_t(Preferences::subsequentMessageLoadCount());
    const std::int64_t keep = std::max(pages, unread);
    // A page of slack, so the oldest go a page at a time rather than one per message.
    if (std::int64_t(messages_->size()) <= keep + pages)
        return;
    letGo(qsizetype(std::int64_t(messages_->size()) - keep));
}

void MessageWindow::letGo(qsizetype count)
{
    InstantMessageList& window = *messages_;
    // A message not on disk yet (never stored, not committed, or kept in memory while the disk is
    // full) could not come back: it and what follows stay.
    for (qsizetype i = 0; i < count; ++i) {
        if (window.at(i)->messageID() <= 0 || !DomainPort::isOnDisk(*window.at(i))) {
            count = i;
            break;
        }
        letGo_.insert(window.at(i)->messageID(), window.at(i));
    }
    window.remove(0, count);
    // Only those still held elsewhere are worth remembering; a weak reference to the others would
    // keep their memory.
    forgetGone();
}

void MessageWindow::drop()
{
    if (messages_) {
        for (const auto& message : *messages_) {
            if (message->messageID() > 0)
                letGo_.insert(message->messageID(), message);
        }
    }
    messages_.reset();
    held_ = false;
    forgetGone();
}
