/*
 * Turns a right-click into the action menu of the tile under the pointer. watchWindow puts one
 * event filter on the window's widget, trying again from the run loop if that widget is not made
 * yet. eventFilter then finds the window of the widget, hit-tests the position and climbs the
 * superviews to the nearest tile.
 */
#include "screenkit/TileContextMenu.h"

#include "platform/core/DispatchGuard.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Window.h"
#include "screenkit/AccountTile.h"

#include <QContextMenuEvent>
#include <QWidget>

namespace {

const QString kName = QStringLiteral("tileContextMenu");

} // namespace

void TileContextMenu::watchWindow(Window& window)
{
    if (!window.hasWidget()) {
        // Not on screen yet: its widget is made with the rest of the tree, look again then.
        const std::weak_ptr<View> weak = window.weak_from_this();
        // The retry holds the window weakly and happens once: a window gone or still without a
        // widget by then is left alone until the next call.
        RunLoop::performLater(Owner(), 0, [weak] {
            if (const auto shown = std::dynamic_pointer_cast<Window>(weak.lock());
                shown && shown->hasWidget())
                watchWindow(*shown);
        });
        return;
    }
    QWidget* widget = window.widget();
    // The named child marks a widget already watched, so further tiles on the same window add no
    // second filter.
    if (widget->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly) != nullptr)
        return;
    auto* filter = new TileContextMenu(widget);
    filter->setObjectName(kName);
    widget->installEventFilter(filter);
}

bool TileContextMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ContextMenu)
        return false;
    bool shown = false;
    guarded("tile context menu", [&] {
        const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        for (Window* window : Window::windows()) {
            if (window->widget() != watched)
                continue;
            for (View* view = window->hitTest(QPointF(menuEvent->pos()), nullptr); view != nullptr;
                 view = view->superview()) {
                if (auto* tile = dynamic_cast<AccountTile*>(view)) {
                    tile->showActionMenu();
                    shown = true;
                    return;
                }
            }
        }
    });
    // True stops the event here; a click that met no tile goes on to the widget as usual.
    return shown;
}
