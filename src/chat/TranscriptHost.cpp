#include "chat/TranscriptHost.h"

#include "model/ChatStream.h"
#include "model/InstantMessage.h"
#include "platform/ui/View.h"

void TranscriptHost::resend(const std::shared_ptr<InstantMessage>& message)
{
    const std::shared_ptr<ChatStream> chat = chatStream();
    if (!chat || !message)
        return;
    // As the input sends it: trimmed, one line.
    QString text = message->text().trimmed();
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    if (!text.isEmpty())
        chat->generateMessage(text);
}

bool TranscriptHost::delegateFirstResponder(View& bubble)
{
    return bubble.becomeFirstResponder();
}
