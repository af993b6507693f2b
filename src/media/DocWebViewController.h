#pragma once

#include "platform/web/WebViewDelegate.h"
#include "shell/UIViewPelluneController.h"

#include <QByteArray>
#include <QString>

#include <memory>

class ActivityIndicator;
class Button;
class FileTransfer;
class ImageView;
class ScrollView;
class Label;
class PdfDocumentView;
class TextView;
class WebView;

// A transferred document, full screen under its name with a Done item. A file offered by link is
// downloaded first (into the transfer) while the spinner turns. PDF files show their pages, web
// pages in the web view's document form (no script runs, nothing but the file is fetched), other
// text files their plain text, pictures their pixels on black across the width (a local picture
// at its own width in pixels, a remote one at 980, both scaled to the view). Anything else, and a
// file that cannot be read, shows the file's name, size and type and "No preview"; an office
// document there offers to open in the desktop's application for its type, the one way a
// received file leaves the client, and only when the user asks. A failed download or a file
// that cannot be opened is also told in an alert, in words (codes go to the log).
class DocWebViewController : public UIViewPelluneController, private WebViewDelegate {
public:
    enum class Shown { Nothing, Downloading, Pdf, Text, Picture, Info, Web };

    // The width a remote picture is laid out at before it is scaled to the view.
    static constexpr int kRemotePictureWidth = 980;

    // Text beyond this many bytes is left out of the view.
    static constexpr qsizetype kMaxTextBytes = 2 * 1024 * 1024;

    explicit DocWebViewController(const std::shared_ptr<FileTransfer>& transfer);
    ~DocWebViewController() override;

    const std::shared_ptr<FileTransfer>& fileTransfer() const { return fileTransfer_; }
    Shown shown() const { return shown_; }
    PdfDocumentView* pdfView() const { return pdfView_.get(); }
    TextView* textView() const { return textView_.get(); }
    View* infoView() const { return infoView_.get(); }
    ScrollView* pictureView() const { return pictureView_.get(); }
    ImageView* pictureImageView() const { return pictureImage_.get(); }
    // The width the shown picture is laid out at (its pixels, or 980 for a remote one).
    int pictureLayoutWidth() const { return pictureWidth_; }
    ActivityIndicator* spinner() const { return spinner_.get(); }
    WebView* webView() const { return webView_.get(); }
    // The info view's offer to open the file in the desktop's application; none for other files.
    Button* openButton() const { return openButton_.get(); }

    // Files shown as web pages, and those the desktop's office programs open, by name.
    static bool isWebDocument(const QString& fileName);
    static bool opensInDesktopApplication(const QString& fileName);
    // Hands the saved file to the desktop's application for its type.
    void openInDesktopApplication();

    void loadView() override;
    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;
    void doClose();

private:
    void showDocument();
    void showData(const QByteArray& data);
    void showInfo();
    bool showPicture(const QByteArray& data);
    void layoutPicture();
    bool showWebDocument();
    void showText(const QByteArray& data);
    // Told in words; the code is logged.
    void unableToOpen(int code);
    void unableToOpen(const QString& reason);
    // WebViewDelegate
    void webViewDidStartLoad(WebView* webView) override;
    void webViewDidFinishLoad(WebView* webView) override;
    void webViewDidFailLoadWithError(WebView* webView, const QString& description) override;
    void transferChanged();
    void clearContent();

    std::shared_ptr<FileTransfer> fileTransfer_;
    std::shared_ptr<PdfDocumentView> pdfView_;
    std::shared_ptr<TextView> textView_;
    std::shared_ptr<View> infoView_;
    std::shared_ptr<ScrollView> pictureView_;
    std::shared_ptr<ImageView> pictureImage_;
    std::shared_ptr<WebView> webView_;
    std::shared_ptr<Button> openButton_;
    int pictureWidth_ = 0;
    bool remote_ = false; // the file came by its link while shown here
    std::shared_ptr<ActivityIndicator> spinner_;
    Shown shown_ = Shown::Nothing;
};
