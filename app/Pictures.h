#pragma once

#include <QIcon>
#include <QPixmap>

// The window's pictures, drawn by the program so that it needs no theme.
namespace Pictures {
// Pictures of the 32-pixel image list that carry a state.
enum Img32Index {
    EmailOff = 23,
    EmailOn = 24,
    ImagesOff = 25,
    ImagesOn = 26,
};
QIcon Img32(int index);
// The logo shown in the side bar when no index.png replaces it.
QPixmap DefaultLogo();
// Small icons for commands.
QIcon command(const QString &name);
}
