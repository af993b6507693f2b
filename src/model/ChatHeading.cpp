#include "model/ChatHeading.h"

ChatHeading::~ChatHeading() = default;

std::shared_ptr<InstantMessage> ChatHeading::lastUnreadMessage()
{
    const InstantMessageList newest = newestUnreadMessages(1);
    return newest.isEmpty() ? nullptr : newest.last();
}
