/*
 * Keeps chat window controllers in a list that stays unset until first use. Lookups and sorted
 * views call fill() first, which makes a window for each viewable chat; windowFor() then appends
 * windows for streams met later. remove() and reloadAll() work on what is there and do not trigger
 * the fill. Sorting happens on copies, so the cache itself stays in order of creation.
 */
#include "shell/ChatWindowCache.h"

#include "model/ChatStream.h"
#include "model/User.h"
#include "shell/ChatControllerInterface.h"
#include "shell/ChatScreensPort.h"
#include "shell/PlaceholderChatController.h"

#include <algorithm>

namespace {

ChatWindowCache::Windows
sorted(ChatWindowCache::Windows controllers,
       ComparisonResult (ChatControllerInterface::*compare)(const ChatControllerInterface&) const)
{
    // The sort is stable, so windows that compare equal keep their cache order.
    std::stable_sort(controllers.begin(), controllers.end(), [compare](const auto& a, const auto& b) {
        return ((*a).*compare)(*b) == OrderedAscending;
    });
    return controllers;
}

} // namespace

ChatWindowCache::ChatWindowCache(Maker maker) : maker_(std::move(maker)) {}

ChatWindowCache::~ChatWindowCache() = default;

std::shared_ptr<ChatControllerInterface>
ChatWindowCache::make(const std::shared_ptr<ChatStream>& stream) const
{
    std::shared_ptr<ChatControllerInterface> controller;
    // A maker takes precedence: when it returns none, the installed screens are not asked and the
    // placeholder steps in.
    if (maker_) {
        controller = maker_(stream);
    } else if (ChatScreensPort* chats = ChatScreensPort::current()) {
        controller = chats->makeChatController(stream);
    }
    if (!controller)
        controller = std::make_shared<PlaceholderChatController>(stream);
    return controller;
}

void ChatWindowCache::fill()
{
    if (windows_)
        return;
    // A set list, even an empty one, marks the fill as done, so with no viewable chats later calls
    // still return at once.
    windows_.emplace();
    windows_->reserve(10);
    for (const std::shared_ptr<ChatStream>& stream : user().viewableChats())
        windows_->append(make(stream));
}

std::shared_ptr<ChatControllerInterface> ChatWindowCache::windowFor(const std::shared_ptr<ChatStream>& stream)
{
    if (!stream)
        return nullptr;
    fill();
    for (const auto& controller : std::as_const(*windows_)) {
        // Streams match by pointer identity, not by content.
        if (controller->chatStream() == stream)
            return controller;
    }
    std::shared_ptr<ChatControllerInterface> controller = make(stream);
    windows_->append(controller);
    return controller;
}

void ChatWindowCache::remove(const std::shared_ptr<ChatControllerInterface>& window)
{
    if (windows_)
        windows_->removeAll(window);
}

void ChatWindowCache::reloadAll()
{
    if (!windows_)
        return;
    for (const auto& controller : std::as_const(*windows_))
        controller->reloadMessages();
}

ChatWindowCache::Windows ChatWindowCache::sortedByUnreadThenCreateTimeEarliestFirst()
{
    fill();
    return sorted(*windows_, &ChatControllerInterface::compareByUnreadThenCreateTimeEarliestFirst);
}

ChatWindowCache::Windows ChatWindowCache::sortedByUnreadThenTimeLatestFirst()
{
    fill();
    return sorted(*windows_, &ChatControllerInterface::compareByUnreadThenLastDisplayTimeLatestFirst);
}

ChatWindowCache::Windows ChatWindowCache::sortedTimeLatestFirst()
{
    fill();
    return sorted(*windows_, &ChatControllerInterface::compareDisplayTimeLatestFirst);
}

std::shared_ptr<ChatControllerInterface> ChatWindowCache::lastDisplayedAt(int index)
{
    const Windows controllers = sortedTimeLatestFirst();
    // Index 0 is the latest; with three windows, 2 is the last valid index, and 3 or -1 gives
    // none.
    return index >= 0 && index < controllers.size() ? controllers.at(index) : nullptr;
}
