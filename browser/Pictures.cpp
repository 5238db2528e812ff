/*
 * Draws the window's state pictures at run time. Img32 maps four numbers to two 32-pixel drawings,
 * each in an on and an off form, and gives a null icon for any other number. DefaultLogo paints a
 * 130-pixel square logo.
 */
#include "Pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace {
QPixmap canvas(int size = 32)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    return pm;
}

// On fills the circle green, off grey. The "@" is centred in a 30-pixel-high box, which lifts it
// slightly above the circle's centre.
QIcon drawAt(bool on)
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(on ? QColor(0x2E, 0x8B, 0x57) : QColor(0xB0, 0xB0, 0xB0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 28, 28);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(22);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 32, 30), Qt::AlignCenter, QStringLiteral("@"));
    return QIcon(pm);
}

// A framed landscape with a hill and a sun; the off form adds a red diagonal stroke across it.
QIcon drawPicture(bool on)
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
    p.setBrush(QColor(0xCF, 0xE8, 0xFF));
    p.drawRect(3, 6, 26, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4E, 0x9A, 0x06));
    QPainterPath hill;
    hill.moveTo(4, 25);
    hill.lineTo(13, 14);
    hill.lineTo(20, 21);
    hill.lineTo(24, 17);
    hill.lineTo(28, 25);
    hill.closeSubpath();
    p.drawPath(hill);
    p.setBrush(QColor(0xFC, 0xE9, 0x4F));
    p.drawEllipse(21, 8, 5, 5);
    if (!on) {
        p.setPen(QPen(QColor(0xCC, 0, 0), 3));
        p.drawLine(4, 4, 28, 28);
    }
    return QIcon(pm);
}
}

QIcon Pictures::Img32(int index)
{
    switch (index) {
    case EmailOff:
        return drawAt(false);
    case EmailOn:
        return drawAt(true);
    case ImagesOff:
        return drawPicture(false);
    case ImagesOn:
        return drawPicture(true);
    default:
        // Numbers outside the four give an empty icon.
        return {};
    }
}

QPixmap Pictures::DefaultLogo()
{
    QPixmap pm(130, 130);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2E, 0x5C, 0x8A));
    // A rounded blue square inset 10 pixels, with a white chevron path drawn over it.
    p.drawRoundedRect(10, 10, 110, 110, 18, 18);
    QPainterPath v;
    v.moveTo(30, 32);
    v.lineTo(52, 32);
    v.lineTo(65, 80);
    v.lineTo(78, 32);
    v.lineTo(100, 32);
    v.lineTo(75, 100);
    v.lineTo(55, 100);
    v.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(v);
    return pm;
}
