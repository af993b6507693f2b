/*
 * Forwards the orderings of streams to static functions of Chat, so that different kinds of stream
 * are compared by the same rules. A change to an ordering belongs in Chat, where it reaches every
 * caller of that function.
 */
#include "model/ChatStream.h"

#include "model/Chat.h"

ChatStream::~ChatStream() = default;

ComparisonResult ChatStream::compareCreateTimeEarliestFirst(const ChatStream* other) const
{
    // The receiver goes in as a reference and the other stream as a pointer, because the other may
    // be missing.
    return Chat::compareCreateTimeEarliestFirstFor(*this, other);
}

ComparisonResult ChatStream::compareByUnreadThenCreateTimeEarliestFirst(const ChatStream* other) const
{
    return Chat::compareByUnreadThenCreateTimeEarliestFirstFor(*this, other);
}

ComparisonResult ChatStream::compareByUnreadThenLastDisplayTimeLatestFirst(const ChatStream* other) const
{
    return Chat::compareByUnreadThenLastDisplayTimeLatestFirstFor(*this, other);
}

ComparisonResult ChatStream::compareByLatestMessageTime(const ChatStream* other) const
{
    return Chat::compareByLatestMessageTimeFor(*this, other);
}

ComparisonResult ChatStream::compareDisplayTimeLatestFirst(const ChatStream* other) const
{
    return Chat::compareDisplayTimeLatestFirstFor(*this, other);
}

ComparisonResult ChatStream::compareByLastMessageTimeLatestFirst(const ChatStream* other) const
{
    return Chat::compareByLastMessageTimeLatestFirstFor(*this, other);
}

ComparisonResult ChatStream::compareByUnreadThenTitle(const ChatStream* other) const
{
    return Chat::compareByUnreadThenTitleFor(*this, other);
}

