#pragma once

#include <QObject>

class QWidget;
class ViewWidget;

// Holding Return repeats the key, and every repeat would send the text again: an editor with
// this filter sees only the first press of Return (or Enter) until the key is let go. It also
// tells a Return that sends from Shift+Return, which only breaks the line.
class ReturnKeyRepeatFilter : public QObject {
public:
    // Watches the editor and goes with it.
    static void install(QObject* editor);
    // Whether the key the editor is handling now is Shift+Return (or Shift+Enter).
    static bool isLineBreakKey(const QObject* editor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ReturnKeyRepeatFilter(QObject* editor);

    bool lineBreakKey_ = false;
};

// A text view or text field whose editor has the filter.
template <class EditorView> class WithoutReturnRepeat : public EditorView {
public:
    using EditorView::EditorView;

protected:
    ViewWidget* createWidget(QWidget* parent) override
    {
        ViewWidget* widget = EditorView::createWidget(parent);
        ReturnKeyRepeatFilter::install(this->editor());
        return widget;
    }
};
