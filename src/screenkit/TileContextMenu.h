#pragma once

#include <QObject>

class Window;

// The desktop's way to a tile's press-and-hold menu: a right-click on a tile shows it at once.
// One watcher per window, installed when the first tile goes on it.
class TileContextMenu : public QObject {
public:
    static void watchWindow(Window& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TileContextMenu(QObject* parent) : QObject(parent) {}
};
