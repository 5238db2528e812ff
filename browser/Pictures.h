#pragma once

#include <QIcon>
#include <QPixmap>

// The window's pictures that carry a state, drawn by the program so that it
// needs no theme. The commands keep a picture's number; the picture is drawn
// from it.
namespace Pictures {
enum Img32Index {
    EmailOff = 23,
    EmailOn = 24,
    ImagesOff = 25,
    ImagesOn = 26,
};
QIcon Img32(int index);
// The logo shown in the side bar when no index.png replaces it.
QPixmap DefaultLogo();
}
