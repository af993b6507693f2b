/*
 * Links the touches on one picker picture to the picker's panel and the chat input. Pressing hands
 * the emoticon to the parent and a cancelled touch hands it null; a release inside types the code
 * through the port and then hands over null too. The parent is a bare pointer, so it must outlive
 * its use here.
 */
#include "content/EmoticonButton.h"

#include "content/Emoticon.h"
#include "content/EmoticonsPicker.h"
#include "content/EmoticonsPickerPort.h"
#include "foundation/Log.h"

#include <algorithm>

namespace {

constexpr qreal kPressedSize = 32;

Image fittedInto(const Image& image, qreal side)
{
    const QSizeF size = image.size();
    // Also keeps the divisions below from a zero side.
    if (image.isNull() || size.width() <= 0 || size.height() <= 0)
        return image;
    // The smaller ratio keeps the proportions: 64 by 48 becomes 32 by 24. Small pictures grow: 16
    // by 16 is doubled.
    const qreal scale = std::min(side / size.width(), side / size.height());
    return image.scaledToSize(size * scale);
}

} // namespace

EmoticonButton::EmoticonButton(std::shared_ptr<Emoticon> emoticon, EmoticonsPicker* parent)
    : Button(ButtonType::Custom), parent_(parent)
{
    setEmoticon(std::move(emoticon));
    addAction(ControlEventTouchDown | ControlEventTouchDragEnter, [this] { highlighted(); });
    addAction(ControlEventTouchDragExit | ControlEventTouchUpOutside | ControlEventTouchCancel,
              [this] { cancelled(); });
    addAction(ControlEventTouchUpInside, [this] { clicked(); });
}

EmoticonButton::~EmoticonButton() = default;

void EmoticonButton::setEmoticon(std::shared_ptr<Emoticon> emoticon)
{
    emoticon_ = std::move(emoticon);
    const Image picture = emoticon_ ? emoticon_->image() : Image();
    setImage(picture, ControlStateNormal);
    setImage(fittedInto(picture, kPressedSize), ControlStateHighlighted);
}

void EmoticonButton::highlighted()
{
    if (parent_ != nullptr)
        parent_->setHighlightedEmoticon(emoticon_);
}

void EmoticonButton::cancelled()
{
    if (parent_ != nullptr)
        parent_->setHighlightedEmoticon(nullptr);
}

void EmoticonButton::clicked()
{
    const QString code =
        emoticon_ && !emoticon_->escapes().isEmpty() ? emoticon_->escapes().front() : QString();
    if (code.isEmpty()) {
        Log::error(QStringLiteral("emoticon without a code clicked, nothing typed"));
    } else {
        Log::info(QStringLiteral("clicked on %1").arg(code));
        EmoticonsPickerPort* port = EmoticonsPickerPort::current();
        // With no port or no chat on screen nothing is typed, but the panel is still cleared
        // below.
        if (port != nullptr && port->visibleChatService()) {
            port->insertTextAtCursor(code + QLatin1Char(' '));
            port->showKeyboard();
        }
    }
    if (parent_ != nullptr)
        parent_->setHighlightedEmoticon(nullptr);
}
