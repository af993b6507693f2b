#pragma once

#include <QString>

#include "platform/ui/TouchSet.h"

#include <QPointF>
#include <Qt>

class TouchEvent;

// A key that no text input took: the key and its modifiers (Qt's codes).
struct KeyPress {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    // What the key types, empty for keys that type nothing.
    QString text;

    bool is(int k, Qt::KeyboardModifiers m = Qt::NoModifier) const
    {
        return key == k && (modifiers & ~Qt::KeypadModifier) == m;
    }
    bool isReturn() const { return is(Qt::Key_Return) || is(Qt::Key_Enter); }
    bool isEscape() const { return is(Qt::Key_Escape); }
};

// The standard commands of the edit menu.
enum class EditAction { Cut, Copy, Paste, Select, SelectAll, Delete };

// Something that takes part in event handling: views, windows and view controllers.
// What a responder does not handle goes to its next responder: a view passes to its view
// controller, or else its superview; a root view to its window; a view controller to its view's
// superview.
class Responder {
public:
    Responder() = default;
    virtual ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    virtual Responder* nextResponder() const { return nullptr; }

    virtual void touchesBegan(const TouchSet& touches, TouchEvent* event);
    virtual void touchesMoved(const TouchSet& touches, TouchEvent* event);
    virtual void touchesEnded(const TouchSet& touches, TouchEvent* event);
    virtual void touchesCancelled(const TouchSet& touches, TouchEvent* event);
    // The mouse wheel over the responder, in points (positive y scrolls the content up).
    virtual void scrollWheel(const QPointF& delta);
    // A long press that the desktop sends as a right-click, at a point in window coordinates.
    // Answers whether it was used; by default the next responder is asked.
    virtual bool longPressed(const QPointF& windowLocation);

    // A key, given first to the first responder of the screen in front: answers whether it was
    // used; by default the next responder is asked.
    virtual bool keyPressed(const KeyPress& key);

    // One responder at a time is first: the one the edit menu and the keyboard speak to.
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static Responder* firstResponder();

    // The edit menu offers the commands the first responder, or the first of its next
    // responders that can, answers yes to, and sends the chosen one there.
    virtual bool canPerformEditAction(EditAction action) const { return false; }
    virtual void performEditAction(EditAction action) {}
};
