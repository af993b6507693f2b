/*
 * Stands in for a chat window: it keeps the stream and any requested input text, and shows only
 * the chat's title. The title is set at construction, and loadView later copies it into a centred
 * label. A null stream is accepted and leaves the title unset.
 */
#include "shell/PlaceholderChatController.h"

#include "foundation/Log.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "shell/BackgroundsAndColors.h"
#include "shell/LastChatKey.h"
#include "shell/UICache.h"

PlaceholderChatController::PlaceholderChatController(std::shared_ptr<ChatStream> stream)
    : stream_(std::move(stream))
{
    if (stream_)
        setTitle(stream_->title());
    Log::debug([&] {
        return QStringLiteral("created chat window for %1").arg(stream_ ? stream_->chatKey() : QString());
    });
}

PlaceholderChatController::~PlaceholderChatController() = default;

QStringList PlaceholderChatController::currentChatKeyAsArray() const
{
    // No stream gives an empty list; with a stream but no requested text, an empty string is
    // passed as the input.
    return stream_ ? LastChatKey::forStream(*stream_, inputText_.value_or(QString())) : QStringList();
}

void PlaceholderChatController::setForceKBUpOnNextShowWithText(const QString& text)
{
    inputText_ = text;
}

void PlaceholderChatController::loadView()
{
    auto root = std::make_shared<View>(Window::defaultScreenBounds());
    root->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    root->setBackgroundColor(BackgroundsAndColors::instance()->plainTableBackgroundColor);
    // Midway down, clear of the connecting overlay near the top.
    auto label =
        std::make_shared<Label>(QRectF(0, root->bounds().height() / 2 - 15, root->bounds().width(), 30));
    // The flexible top and bottom margins share any height change, so the label stays midway when
    // the root is resized.
    label->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin | FlexibleBottomMargin);
    label->setText(title());
    label->setFont(UICache::boldSystemFontOfSize(20));
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(BackgroundsAndColors::instance()->tableTextColor);
    label->setBackgroundColor(Color::clearColor());
    root->addSubview(label);
    setView(root);
}
