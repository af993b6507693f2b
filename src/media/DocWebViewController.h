#pragma once

#include "shell/UIViewPelluneController.h"

#include <QByteArray>
#include <QString>

#include <memory>

class ActivityIndicator;
class FileTransfer;
class Label;
class PdfDocumentView;
class TextView;

// A transferred document, full screen under its name with a Done item. A file offered by link is
// downloaded first (into the transfer) while the spinner turns. PDF files show their pages,
// text files (HTML among them) their plain text; anything else, and a file that cannot be read,
// shows the file's name, size and type and "No preview". Nothing of a received file runs or is
// handed to another program.
class DocWebViewController : public UIViewPelluneController {
public:
    enum class Shown { Nothing, Downloading, Pdf, Text, Info };

    // Text beyond this many bytes is left out of the view.
    static constexpr qsizetype kMaxTextBytes = 2 * 1024 * 1024;

    explicit DocWebViewController(const std::shared_ptr<FileTransfer>& transfer);
    ~DocWebViewController() override;

    const std::shared_ptr<FileTransfer>& fileTransfer() const { return fileTransfer_; }
    Shown shown() const { return shown_; }
    PdfDocumentView* pdfView() const { return pdfView_.get(); }
    TextView* textView() const { return textView_.get(); }
    View* infoView() const { return infoView_.get(); }
    ActivityIndicator* spinner() const { return spinner_.get(); }

    void loadView() override;
    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;
    void doClose();

private:
    void showDocument();
    void showData(const QByteArray& data);
    void showInfo();
    void transferChanged();
    void clearContent();

    std::shared_ptr<FileTransfer> fileTransfer_;
    std::shared_ptr<PdfDocumentView> pdfView_;
    std::shared_ptr<TextView> textView_;
    std::shared_ptr<View> infoView_;
    std::shared_ptr<ActivityIndicator> spinner_;
    Shown shown_ = Shown::Nothing;
};
