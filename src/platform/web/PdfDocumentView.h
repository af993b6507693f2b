#pragma once

#include "platform/ui/View.h"

#include <QBuffer>
#include <QByteArray>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>

// A PDF document shown page after page, fitted to the view's width, read from bytes (QtPdf;
// no script of the document runs). A document that cannot be read shows nothing and says so.
class PdfDocumentView : public View {
public:
    PdfDocumentView();
    explicit PdfDocumentView(const QRectF& frame);
    ~PdfDocumentView() override;

    // Answers whether the bytes are a readable document.
    bool loadData(const QByteArray& data);
    int pageCount() const;
    QPdfDocument* document() const { return document_; }
    QPdfView* pdfView() const { return pdfView_; }

    void layoutSubviews() override;

protected:
    ViewWidget* createWidget(QWidget* parent) override;

private:
    void setUp();

    QPointer<QPdfDocument> document_;
    QPointer<QBuffer> buffer_;
    QPointer<QPdfView> pdfView_;
};
