/*
 * Serves a fixed set of small test pages and documents, and records what was asked for. serve()
 * notes the request, answerFor() maps the name to a status, type and body, and the connection is
 * closed after the answer. The documents are built afresh for each request from constants, so the
 * same name gives the same content.
 */
#include "SimPages.h"

#include "SimConnection.h"
#include "SimHttp.h"
#include "SimPng.h"

namespace {

// Title and body are inserted as they are, so callers pass text that is already valid HTML.
QByteArray page(const QByteArray& title, const QByteArray& body)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head>\n<body style=\"font-family: sans-serif\"><h1>" + title + "</h1>\n" + body +
           "\n</body></html>\n";
}

struct Answer {
    int status = 404;
    QByteArray type = "text/html; charset=utf-8";
    QByteArray body;
};

// Names must match whole and in case; any other gets the 404 page.
Answer answerFor(const QByteArray& name)
{
    if (name == "first.html")
        // The query carries a made-up token: the client must not log it.
        return {200, "text/html; charset=utf-8",
                page("First page", "<p><a id=\"next\" href=\"second.html?step=2&amp;token=s3cret\">On to the "
                                   "second page</a></p>")};
    if (name == "second.html")
        return {200, "text/html; charset=utf-8",
                page("Second page", "<p><a id=\"back\" href=\"first.html\">Back to the first page</a></p>")};
    // Each link uses a scheme other than http: mail, a local file and a made-up program.
    if (name == "links.html")
        return {200, "text/html; charset=utf-8",
                page("Links",
                     "<p><a id=\"mail\" href=\"mailto:friend@example.com?subject=Hello&amp;body=See%20you\">"
                     "Mail a friend</a></p>\n<p><a id=\"file\" href=\"file:///etc/passwd\">A local file</a>"
                     "</p>\n<p><a id=\"custom\" href=\"pellune-test:open?x=1\">Another program</a></p>")};
    if (name == "script.html")
        return {200, "text/html; charset=utf-8", SimPages::scriptPage()};
    if (name == "document.pdf")
        return {200, "application/pdf", SimPages::pdfDocument()};
    if (name == "notes.txt")
        return {200, "text/plain; charset=utf-8", SimPages::textDocument()};
    if (name == "picture.png")
        return {200, "image/png", SimPages::picture()};
    return {404, "text/html; charset=utf-8", page("Not Found", "<p>There is no such page.</p>")};
}

} // namespace

QString SimPages::url(const QString& bootstrapUrl, const QString& name)
{
    return bootstrapUrl + QLatin1String(kPrefix) + name;
}

void SimPages::clear()
{
    m_requests.clear();
    m_counts.clear();
}

bool SimPages::serve(SimConnection& connection, const SimHttpRequest& request)
{
    if (request.method != "GET" || !request.path.startsWith(kPrefix))
        return false;
    // Recorded before the lookup, so names that end in 404 are included. The list keeps the query
    // and the counts drop it: second.html?step=2 is counted under second.html.
    m_requests.append(request.path);
    const QByteArray name = request.path.split('?').constFirst().mid(qstrlen(kPrefix));
    m_counts[QString::fromUtf8(name)] += 1;
    const Answer answer = answerFor(name);
    connection.write(SimHttp::response(answer.status, {{"Content-Type", answer.type}}, answer.body, false));
    connection.close();
    return true;
}

QByteArray SimPages::textDocument()
{
    // The markup and the bare ampersand are there to be shown literally, as this goes out as
    // text/plain.
    return "Shopping list\n\n- bread\n- cheese & olives\n- <b>not bold</b>\n\nThe end.\n";
}

QByteArray SimPages::scriptPage()
{
    // Run, the script would change the title and ask for "script-ran".
    return "<!DOCTYPE html>\n<html><head><title>Static title</title>\n<script>document.title = 'Script "
           "ran'; new Image().src = '/pages/script-ran';</script></head>\n<body><p>Static text of the "
           "page.</p></body></html>\n";
}

QByteArray SimPages::picture()
{
    return SimPng::badge(0x3a6fb0, 600);
}

QByteArray SimPages::pdfDocument()
{
    // One A5 page with two lines of text, written object by object so the cross-reference
    // table can give each object's offset.
    const QByteArray content = "BT /F1 24 Tf 40 500 Td (Pellune test document) Tj 0 -40 Td /F1 16 Tf "
                               "(Page one of one.) Tj ET";
    // The place in this list is the object's number: the first is object 1, and references such as
    // "4 0 R" rely on that order. The catalog must stay first because the trailer names object 1
    // as the root. The stream's length is computed, so the content text can change freely.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Contents 4 0 R /Resources << /Font << /F1 5 "
        "0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's own first byte. The
        // "%PDF-1.4" line is 9 bytes long, which makes the first offset 9.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table also holds entry 0, the head of the free list, so five objects give "0 6".
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry has to be exactly 20 bytes, the blank before the line feed included, because
    // readers find an entry by multiplying. Offset 9 becomes "0000000009 00000 n ".
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // Readers start at the end of a PDF: startxref leads them to the table, and the trailer to the
    // root. Size counts entry 0 as well.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}
