#pragma once

#include "chat/BubbleDelegate.h"
#include "platform/core/Lifetime.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"

#include <memory>

class ActivityIndicator;
class Button;
class FileTransfer;
class MessageViewItem;
class Navigator;
class UIButtonInTable;

// The content of a balloon that carries a file: thumbnail, name, status line, a mark for a
// direct or a by-link transfer, a spinner while it runs and an info button. A tap takes the
// transfer its next step: accept or decline an offer, download a link, resend a failed file, or
// open the file through the navigator it is handed (not held: the navigator may own the window
// showing it). It follows the transfer's state and link notices.
class FileTransferBubbleGut : public BubbleDelegate, public AlertViewDelegate {
public:
    static constexpr qreal kHeight = 48;
    static constexpr qreal kMinWidth = 240;

    FileTransferBubbleGut(std::shared_ptr<FileTransfer> transfer, MessageViewItem* owner,
                          std::weak_ptr<Navigator> navigator);
    ~FileTransferBubbleGut() override;

    const std::shared_ptr<FileTransfer>& fileTransfer() const { return fileTransfer_; }
    UIButtonInTable* thumbnailButton() const { return thumbnailButton_.get(); }
    ActivityIndicator* activityView() const { return activityView_.get(); }
    Button* detailDisclosureButton() const { return detailDisclosureButton_.get(); }
    bool isDirectDownloadInProgress() const { return directDLInProgress_; }

    QSizeF size(int maxWidth) const override;
    void setUpForBubble(Bubble& bubble) override;
    void drawRectForBubble(Graphics& g, const QRectF& rect, Bubble& bubble) override;
    bool handleTouchEnded(const QPointF& point, TouchEvent* event) override;
    void setTouchEnabled(bool enabled) override;
    bool touchEnabled() const override { return touchEnabled_; }

    void viewDocument();
    void downloadFile();
    void launchReceiveFileAlert();
    void launchResendAlert();
    void resend();
    // The chat of an outgoing transfer sends its file again; "File Not Found" without it.
    static void resendTransfer(const std::shared_ptr<FileTransfer>& transfer);
    void showDetailActions(View* sender);
    Image thumbnail() const;
    qreal calculateProgressWidth(qreal width) const;

    void alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex) override;

private:
    void onTransferStateChange();
    void onLinkChange();
    void updateSubviews();
    void redraw();
    void openSoon();

    MessageViewItem* owner_;
    std::weak_ptr<Navigator> navigator_;
    std::shared_ptr<FileTransfer> fileTransfer_;
    std::shared_ptr<UIButtonInTable> thumbnailButton_;
    std::shared_ptr<ActivityIndicator> activityView_;
    std::shared_ptr<Button> detailDisclosureButton_;
    bool touchEnabled_ = true;
    bool directDLInProgress_ = false;
    bool linkDownloadInProgress_ = false;
    std::shared_ptr<AlertView> receiveAlert_;
    Lifetime lifetime_;
};
