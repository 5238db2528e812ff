#pragma once

#include <QRect>

class QWidget;

// The frame made no larger than area, then moved inside it by the smallest
// move; a frame that fits already stays where it is.
QRect FittedInside(const QRect &frame, const QRect &area);

// The window, its frame included, whole on the available area of the screen
// it overlaps most (its own screen when it overlaps none): moved in, and made
// smaller only when it is larger than that area. Maximised and full-screen
// windows are the window system's.
void KeepWindowOnScreen(QWidget &window);

// From now on every window and dialog of the application comes whole on
// screen as it shows, wherever it was put or remembered.
void KeepWindowsOnScreen();
