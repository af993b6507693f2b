#pragma once

#include "chat/DrawerChatWindow.h"
#include "chat/TranscriptHost.h"
#include "media/SendPhotoDelegate.h"

#include "model/ChatStream.h"
#include "platform/core/Lifetime.h"
#include "platform/core/Notice.h"
#include "platform/ui/TextField.h"
#include "settings/ChatWallpaperChoice.h"
#include "shell/ChatControllerInterface.h"
#include "shell/UIViewPelluneController.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ChatWindows;
class Navigator;
class ActionSheet;
class BarButtonItem;
class ChatMenuView;
class ChatView;
class CopyDelegateView;
class DoubleTapManager;
class Image;
class PopoverController;
class RemoteImageView;
class RoundedBackgroundView;
class SendPhotoController;

// Posted with the chat window as object when it has come on screen in the chats pane, and when it
// has left it; the chat list selects the shown chat's row.
inline constexpr Notice<> ChatControllerShownNotification("PelluneChatControllerShown");
inline constexpr Notice<> ChatControllerHiddenNotification("PelluneChatControllerHidden");

// The window of one chat (a one-to-one chat, a person's merged chat, a room or a thread): the
// chat view (the transcript with the input docked at its bottom) over the wallpaper, and an
// off-screen stand-in field that keeps the keyboard while a balloon's copy menu shows. Taps on
// the messages shrink, hide and bring back the input; a hint about that shows in the first two
// runs, when there is a panel to fold. The chats pane shows one window at a time and passes it
// the keyboard and rotation events. On the desktop the input is up whenever the window is shown.
//
// The window asks nothing of the server itself: messages and files go through its chat. While
// it is not shown it lets its chat drop the messages it holds in memory; they load again from
// the store when it shows.
class ChatController : public UIViewPelluneController,
                       public ChatControllerInterface,
                       public TranscriptHost,
                       public SendPhotoDelegate,
                       public DrawerChatWindow,
                       private TextFieldDelegate {
public:
    static constexpr double kDraftDelay = 0.5;
    static constexpr double kRotationTimeout = 1.0;
    static constexpr int kHintRuns = 2;
    static constexpr double kHintShowSeconds = 8.0;
    static constexpr double kHintFadeSeconds = 1.0;
    static constexpr double kHintAlpha = 0.6;

    // The navigator opens and ends chats and what the window presents; the chat windows are
    // handed to the window's drawer.
    ChatController(std::shared_ptr<ChatStream> chat, std::shared_ptr<Navigator> navigator,
                   std::shared_ptr<ChatWindows> windows);
    ~ChatController() override;
    static std::shared_ptr<ChatController> initWithChat(const std::shared_ptr<ChatStream>& chat,
                                                        std::shared_ptr<Navigator> navigator,
                                                        std::shared_ptr<ChatWindows> windows);

    // ChatControllerInterface
    std::shared_ptr<ChatStream> chatStream() const override { return chat_; }
    ViewController& viewController() override { return *this; }
    // The last-chat archive's entry: key, room, and the input's text when there is one.
    QStringList currentChatKeyAsArray() const override;
    // The input's text changed, or its message was sent: the last chat's draft on disk follows.
    void draftDidChange(bool sent);
    // The text goes into the input once, shortly after the window next shows.
    void setForceKBUpOnNextShowWithText(const QString& text) override;
    void reloadMessages() override;

    // TranscriptHost, DrawerChatWindow
    std::shared_ptr<ChatStream> chatStream() override { return chat_; }
    bool isActive() override { return isActive_; }
    // On screen, in the window that has the focus, which is not minimised.
    bool isVisibleChat() override;
    // Whether keys typed now reach the input and stay there: it has the focus, and no call on
    // its way gives the focus to it again later (which would take it from where later keys
    // went). Yes too when the input is off or the window is not the active one.
    bool isReadyForKeys() const;
    // Escape folds the open panel as a tap on the messages does; Page Up, Page Down, Ctrl+Home
    // and Ctrl+End scroll the transcript.
    bool keyPressed(const KeyPress& key) override;
    void transcriptTouchesBegan(const TouchSet& touches, TouchEvent* event) override;
    void transcriptTouchesEnded(const TouchSet& touches, TouchEvent* event) override;
    void resend(const std::shared_ptr<InstantMessage>& message) override;
    bool delegateFirstResponder(View& bubble) override;
    bool endDelegateFirstResponder() override;
    View* floatingInput() override;

    const std::shared_ptr<ChatStream>& chat() const { return chat_; }
    // Built with the view; none after its view was let go.
    ChatView* chatView() const { return chatView_.get(); }
    bool isTransitioning() const { return isTransitioning_; }
    bool isLoaded() const { return loaded_; }

    const QString& initialInputText() const { return initialInputText_; }

    // The attachments: the photo and video picker (1 camera, 0 the albums), its sheet, the
    // voice-note popover (kept by the caller), the location form; and the e-mailed log.
    void sendPhotoWithPickerType(int sourceType, BarButtonItem* sender);
    ActionSheet* sendPhoto(BarButtonItem* sender);
    std::shared_ptr<PopoverController> sendVoiceNote(BarButtonItem* sender);
    void sendLocation(BarButtonItem* sender);
    void emailChat(BarButtonItem* sender);
    SendPhotoController* sendPhotoController() const { return sendPhotoController_.get(); }

    // The chat drawer of the small-screen layout: built hidden with the view; nothing on the
    // desktop opens it. Its actions are the window's.
    ChatMenuView* drawer() const { return toolbar_.get(); }
    View* drawerHostView() override;
    bool isToolbarShown() override;
    void hideToolbar();
    void emailChat(View* sender) override;
    void closeChat(View* sender) override;
    void sendPhoto(View* sender) override;
    void sendVoiceNote(View* sender) override;
    void sendLocation(View* sender) override;
    // The other window is shown in this one's place. The chat interface's hand-over of the same
    // name stays callable beside it.
    using ChatControllerInterface::switchToChat;
    void switchToChat(const std::shared_ptr<DrawerChatWindow>& other) override;
    // The End Chat question of the drawer, while it shows.
    ActionSheet* closeChatSheet() const { return closeChatSheet_.get(); }

    // SendPhotoDelegate: what the picker hands back goes to the chat, which sends it.
    void sendFile(const QString& fileName, const QByteArray& data) override;
    void sendFileFromPath(const QString& fileName, const QString& path) override;

    // The input is up and shows.
    bool isAlphaInputShown() const;
    // The input's panel opened or closed: the hint on folding it shows in the panel the first
    // time it opens (in the first two runs) and goes when the panel folds.
    void notifyInputStateChange();
    void refreshBackground();
    RemoteImageView* backgroundView() const { return backgroundView_.get(); }
    void scrollToBottom();
    bool isRotationInProgress() const;
    // The input on or off at once.
    void toggle();
    void handleSingleTouch();

    // Keyboard hooks, from the chats pane.
    void onKeyboardWillShow() override;
    void onKeyboardWillHide() override;

    // The keyboard hint.
    bool shouldShowHints();
    void showHints();
    void hideHints();
    void setHintsShown();
    RoundedBackgroundView* hintView() const { return hintView_.get(); }
    // For tests: a new run (the count is read from the store again).
    static void resetHintCount();

    // The wallpaper, shared by every window: the settings' choice (ChatWallpaperChoice).
    static const std::optional<ChatWallpaper>& wallpaper();
    static void setBackgroundImage(const QString& name);
    static Color wallpaperColor();
    static bool isSolidBackground();
    static Image noIconImage();
    // The wallpaper picture behind everything in the view; none for a colour wallpaper.
    static std::shared_ptr<RemoteImageView> addBackgroundView(View& view);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    void willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation) override;
    void touchesBegan(const TouchSet& touches, TouchEvent* event) override;
    void touchesEnded(const TouchSet& touches, TouchEvent* event) override;

private:
    const std::shared_ptr<Navigator> navigator_;
    const std::shared_ptr<ChatWindows> windows_;
    void buildViews();
    void setupBackground();
    void dropBackground();
    void delayScrollToBottom();
    void doubleTapBegan(const TouchSet& touches, TouchEvent* event);
    void doubleTapEnded(const TouchSet& touches, TouchEvent* event);
    DoubleTapManager& doubleTapManager();
    SendPhotoController& photoPicker();
    bool shouldChangeCharactersInRange(TextField* field, TextRange range,
                                       const QString& replacement) override;

    std::shared_ptr<ChatStream> chat_;
    std::shared_ptr<ChatView> chatView_;
    std::shared_ptr<RemoteImageView> backgroundView_;
    std::optional<QDateTime> rotationPendingTimeout_;
    bool rotationInProgress_ = false;
    bool isActive_ = false;
    bool isTransitioning_ = false;
    std::unique_ptr<DoubleTapManager> doubleTapMgr_;
    bool loaded_ = false;
    bool shown_ = false;
    std::shared_ptr<CopyDelegateView> offScreenField_;
    QString initialInputText_;
    std::shared_ptr<RoundedBackgroundView> hintView_;
    std::unique_ptr<SendPhotoController> sendPhotoController_;
    std::shared_ptr<ChatMenuView> toolbar_;
    std::shared_ptr<ActionSheet> closeChatSheet_;
};
