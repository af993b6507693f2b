#pragma once

#include <QList>

#include <functional>
#include <memory>
#include <optional>

class ChatControllerInterface;
class ChatStream;

// The chat windows, one per chat stream: on first use one for each viewable chat of the
// registry, later ones made when a stream is first asked about, kept until their chat ends.
// Main thread only.
class ChatWindowCache {
public:
    using Windows = QList<std::shared_ptr<ChatControllerInterface>>;
    // Makes the window of a stream; none lets the cache stand in a bare placeholder.
    using Maker = std::function<std::shared_ptr<ChatControllerInterface>(const std::shared_ptr<ChatStream>&)>;

    // Without a maker, windows come from the installed chat screens.
    explicit ChatWindowCache(Maker maker = {});
    ~ChatWindowCache();
    ChatWindowCache(const ChatWindowCache&) = delete;
    ChatWindowCache& operator=(const ChatWindowCache&) = delete;

    // Fills the cache from the viewable chats, once.
    void fill();
    // The stream's window, made when missing; none for no stream.
    std::shared_ptr<ChatControllerInterface> windowFor(const std::shared_ptr<ChatStream>& stream);
    // The window leaves the cache.
    void remove(const std::shared_ptr<ChatControllerInterface>& window);
    bool isEmpty() const { return !windows_ || windows_->isEmpty(); }
    // The cache as it is (none before its first use).
    const std::optional<Windows>& windows() const { return windows_; }
    // Every cached window draws its messages again.
    void reloadAll();

    Windows sortedByUnreadThenCreateTimeEarliestFirst();
    Windows sortedByUnreadThenTimeLatestFirst();
    Windows sortedTimeLatestFirst();
    // The window shown the index-th most recently; none out of range.
    std::shared_ptr<ChatControllerInterface> lastDisplayedAt(int index);

private:
    std::shared_ptr<ChatControllerInterface> make(const std::shared_ptr<ChatStream>& stream) const;

    Maker maker_;
    std::optional<Windows> windows_;
};
