#pragma once

#include <QList>
#include <QString>

#include <memory>

class Segment;

// A cut message text: its pieces in order. Joined, their texts give the text that is drawn.
using SegmentList = QList<std::shared_ptr<Segment>>;

// What a tap on a drawn segment asks of the interface layer, which owns the sheets and screens.
enum class SegmentTap {
    Nothing,
    OpenUrl,      // hand `url` to the application to open
    ShowLocation, // the location screen for `location`
    LinkActions,  // the sheet of a web link: in-app browser, system browser, forwarding, copy
};

// One piece of a message text: a plain run, a web link, an e-mail address, a phone number or an
// emoticon. The kinds are the subclasses; `kind` names them for callers that branch on it.
class Segment {
public:
    enum class Kind { Text, URL, Email, Phone, Emoticon };

    virtual ~Segment();
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    virtual Kind kind() const = 0;
    const char* className() const { return className_; }

    const QString& text() const { return text_; }
    virtual void setText(const QString& text);

    // Only spliceable segments are handed to further segmentors.
    virtual bool spliceable() const { return false; }
    virtual bool isPlainText() const { return false; }
    // Drawn in the link colour, with touch boxes.
    virtual bool isHyperlink() const { return false; }
    // A null text when the segment opens nothing.
    virtual QString url() const { return QString(); }
    // A segment that answers true is opened only after a Yes/No alert with that title and text.
    virtual bool getPromptTitle(QString* title, QString* text) const;
    virtual SegmentTap tapAction() const;

    // True when the list is exactly one plain-text segment: the message keeps no segments then.
    static bool isPlainTextOnly(const SegmentList& segments);
    // Live segments of every kind, counted while debug logging is on.
    static int liveCount();

protected:
    Segment(const char* className, QString text);

private:
    const char* className_;
    QString text_;
};
