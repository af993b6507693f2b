#pragma once

#include "shell/UIViewPelluneController.h"

#include <QByteArray>
#include <QString>

#include <memory>

class ActivityIndicator;
class FileTransfer;
class ImageView;
class ScrollView;
class Label;
class PdfDocumentView;
class TextView;

// A transferred document, full screen under its name with a Done item. A file offered by link is
// downloaded first (into the transfer) while the spinner turns. PDF files show their pages,
// text files (HTML among them) their plain text, pictures their pixels on black across the width
// (a local picture at its own width in pixels, a remote one at 980, both scaled to the view);
// anything else, and a file that cannot be read, shows the file's name, size and type and "No
// preview". A failed download or a file that cannot be opened is also told in an alert. Nothing
// of a received file runs or is handed to another program.
class DocWebViewController : public UIViewPelluneController {
public:
    enum class Shown { Nothing, Downloading, Pdf, Text, Picture, Info };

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
    void unableToOpen(int code);
    void transferChanged();
    void clearContent();

    std::shared_ptr<FileTransfer> fileTransfer_;
    std::shared_ptr<PdfDocumentView> pdfView_;
    std::shared_ptr<TextView> textView_;
    std::shared_ptr<View> infoView_;
    std::shared_ptr<ScrollView> pictureView_;
    std::shared_ptr<ImageView> pictureImage_;
    int pictureWidth_ = 0;
    bool remote_ = false; // the file came by its link while shown here
    std::shared_ptr<ActivityIndicator> spinner_;
    Shown shown_ = Shown::Nothing;
};
