#include "chat/TranscriptHost.h"

#include "chat/OutgoingText.h"

#include "model/ChatStream.h"
#include "model/InstantMessage.h"
#include "platform/ui/View.h"

void TranscriptHost::resend(const std::shared_ptr<InstantMessage>& message)
{
    const std::shared_ptr<ChatStream> chat = chatStream();
    if (!chat || !message)
        return;
    // As the input sends it; the text being typed stays as it is.
    const QString text = OutgoingText::clean(message->text());
    if (!text.isEmpty())
        chat->generateMessage(text);
}

bool TranscriptHost::delegateFirstResponder(View& bubble)
{
    return bubble.becomeFirstResponder();
}
