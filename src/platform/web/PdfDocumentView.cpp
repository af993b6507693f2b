/*
 * Shows a PDF held in memory: a buffer holds the bytes, the document reads from the buffer, and a
 * Qt view made along with the widget draws the document. Bytes can be loaded before or after that
 * view exists, since both sides meet only in the document, which stays the same object across
 * loads.
 */
#include "platform/web/PdfDocumentView.h"

#include "platform/ui/ViewWidget.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfView>

#include <cmath>

PdfDocumentView::PdfDocumentView()
{
    setUp();
}

PdfDocumentView::PdfDocumentView(const QRectF& frame) : View(frame)
{
    setUp();
}

PdfDocumentView::~PdfDocumentView()
{
    // The view belongs to its parent widget and may already be gone, which leaves this pointer
    // null.
    if (pdfView_)
        pdfView_->setDocument(nullptr);
    delete document_;
    delete buffer_;
}

void PdfDocumentView::setUp()
{
    setBackgroundColor(Color::fromWhite(0.35));
    document_ = new QPdfDocument();
}

bool PdfDocumentView::loadData(const QByteArray& data)
{
    // The document reads from the old buffer, so it lets go before that is deleted.
    document_->close();
    delete buffer_;
    buffer_ = new QBuffer();
    buffer_->setData(data);
    buffer_->open(QIODevice::ReadOnly);
    document_->load(buffer_);
    return document_->status() == QPdfDocument::Status::Ready && document_->pageCount() > 0;
}

int PdfDocumentView::pageCount() const
{
    return document_->pageCount();
}

ViewWidget* PdfDocumentView::createWidget(QWidget* parent)
{
    ViewWidget* w = View::createWidget(parent);
    auto* view = new QPdfView(w);
    pdfView_ = view;
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view->setDocument(document_);
    view->setGeometry(QRect(QPoint(0, 0), w->size()));
    view->setVisible(true);
    return w;
}

void PdfDocumentView::layoutSubviews()
{
    if (pdfView_)
        pdfView_->setGeometry(
            QRect(0, 0, int(std::lround(bounds().width())), int(std::lround(bounds().height()))));
}
