/*
 * Keeps top-level windows whole on screen. KeepWindowsOnScreen installs a single application-wide
 * event filter, and each time a placed window shows, it calls KeepWindowOnScreen. That function
 * picks the screen whose available area the frame overlaps most, shrinks the window by however
 * much its frame exceeds that area, and then moves the frame inside the area with PlacedInside.
 */
#include "WindowPlacement.h"

#include "WindowSettings.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

// Example: a 1200x900 frame at (100,100) in a 1024x768 area at the origin becomes 1024x768, and
// PlacedInside then moves it to (0,0).
QRect FittedInside(const QRect &frame, const QRect &area)
{
    QRect fitted = frame;
    fitted.setWidth(std::min(frame.width(), area.width()));
    fitted.setHeight(std::min(frame.height(), area.height()));
    return PlacedInside(fitted, area);
}

namespace {
// The search starts from the window's own screen, so a frame that overlaps no screen keeps it.
// Overlap sizes are qint64 because width times height can overflow int. On a tie, the screen found
// first wins.
QRect AvailableAreaFor(const QWidget &window, const QRect &frame)
{
    QScreen *best = window.screen();
    qint64 largestOverlap = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect overlap = frame.intersected(screen->availableGeometry());
        const qint64 size = qint64(overlap.width()) * overlap.height();
        if (!overlap.isEmpty() && size > largestOverlap) {
            largestOverlap = size;
            best = screen;
        }
    }
    // With no screen, the result is an empty rect, which the caller takes as nothing to do.
    return best ? best->availableGeometry() : QRect();
}

// Windows the user places and moves: not menus, tooltips or splash screens.
bool IsPlacedWindow(const QWidget &widget)
{
    if (!widget.isWindow())
        return false;
    switch (widget.windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

class OnScreenKeeper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (IsPlacedWindow(*widget))
                KeepWindowOnScreen(*widget);
        }
        // Returning false lets the Show event still reach the window.
        return false;
    }
};
}

void KeepWindowOnScreen(QWidget &window)
{
    if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QRect frame = window.frameGeometry();
    const QRect area = AvailableAreaFor(window, frame);
    if (area.isEmpty())
        return;
    const QRect fitted = FittedInside(frame, area);
    if (fitted == frame)
        return;
    // Resizing sets the client size while the frame margins stay, so the window shrinks by the
    // frame's excess; a 1100-wide frame fitted to 1024 loses 76. The frame is then read again for
    // the move.
    if (fitted.size() != frame.size())
        window.resize(window.size() - (frame.size() - fitted.size()));
    // A window's position is its frame's.
    window.move(PlacedInside(window.frameGeometry(), area).topLeft());
}

void KeepWindowsOnScreen()
{
    // The static pointer installs the filter once. Its parent, qApp, deletes it. Nothing is
    // installed before the application exists.
    static OnScreenKeeper *keeper = nullptr;
    if (keeper || !qApp)
        return;
    keeper = new OnScreenKeeper(qApp);
    qApp->installEventFilter(keeper);
}
