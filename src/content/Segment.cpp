/*
 * Holds what all segments share: their text, the default tap and prompt answers, and a debug count
 * raised on construction and lowered on destruction.
 */
#include "content/Segment.h"

#include "foundation/Log.h"

namespace {

// One count for every kind, changed only while debug logging is on.
int& liveSegments()
{
    static int count = 0;
    return count;
}

} // namespace

Segment::Segment(const char* className, QString text) : className_(className), text_(std::move(text))
{
    if (!Log::isDebugEnabled())
        return;
    InstanceCount::logCreated(className_, ++liveSegments());
}

Segment::~Segment()
{
    if (!Log::isDebugEnabled())
        return;
    InstanceCount::logDestroyed(className_, --liveSegments());
}

void Segment::setText(const QString& text)
{
    text_ = text;
}

bool Segment::getPromptTitle(QString* title, QString* text) const
{
    // Either pointer may be null; the rest are cleared even though the answer is false.
    if (title != nullptr)
        *title = QString();
    if (text != nullptr)
        *text = QString();
    return false;
}

SegmentTap Segment::tapAction() const
{
    // url is virtual, so a subclass that supplies a link is opened on tap without overriding this.
    return url().isEmpty() ? SegmentTap::Nothing : SegmentTap::OpenUrl;
}

bool Segment::isPlainTextOnly(const SegmentList& segments)
{
    // The middle test keeps a null entry from being dereferenced.
    return segments.size() == 1 && segments.front() && segments.front()->isPlainText();
}

int Segment::liveCount()
{
    return liveSegments();
}
