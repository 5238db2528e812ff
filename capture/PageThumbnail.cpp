/*
 * Builds the side bar's thumbnail of a page. The browser's view is rendered into an ARGB canvas at
 * the screen's pixel ratio. That picture is stretched to a fixed square, framed in black, and
 * stamped with the label on a red box. The two-argument form passes a throwaway canvas. The
 * three-argument form reuses the caller's canvas and allocates a new one only when the size or
 * format differs.
 */
#include "PageThumbnail.h"

#include "browser/QuorBrowser.h"

#include <QPainter>

namespace {
constexpr int ImgLogoSize = 130;
}

QImage ThumbnailOf(const QImage &page, const QString &label)
{
    // IgnoreAspectRatio stretches every page to 130 by 130, whatever the shape of its view.
    QImage picture = page.scaled(ImgLogoSize, ImgLogoSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32);
    const int W = picture.width();
    const int H = picture.height();
    QPainter canvas(&picture);
    canvas.setPen(Qt::black);
    // The four lines run along pixel W-1 and H-1, so the frame lies on the image's outermost
    // pixels, inside the picture.
    canvas.drawLine(0, 0, W - 1, 0);
    canvas.drawLine(W - 1, 0, W - 1, H - 1);
    canvas.drawLine(W - 1, H - 1, 0, H - 1);
    canvas.drawLine(0, H - 1, 0, 0);
    QFont font = canvas.font();
    font.setPointSize(12);
    canvas.setFont(font);
    const QString text = QLatin1Char(' ') + label + QLatin1Char(' ');
    // For a 130-pixel picture the box starts at (60, 60), 5 pixels up and left of the centre.
    const QPoint topLeft(W / 2 - 5, W / 2 - 5);
    // The box is exactly the size of the space-padded text in the 12-point font, so the red fill
    // hugs the label.
    const QRect box(topLeft, canvas.fontMetrics().size(Qt::TextSingleLine, text));
    canvas.fillRect(box, Qt::red);
    canvas.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
    return picture;
}

QImage WebBrowserScreenShot(TQuorBrowser &browser, const QString &label)
{
    QImage canvas;
    return WebBrowserScreenShot(browser, label, canvas);
}

QImage WebBrowserScreenShot(TQuorBrowser &browser, const QString &label, QImage &canvas)
{
    QWidget *view = browser.view();
    if (!browser.hasDocument() || !view || view->size().isEmpty())
        return {};
    // As QWidget::grab draws it, into the kept canvas.
    const qreal ratio = view->devicePixelRatioF();
    // The canvas is in physical pixels: an 800 by 600 view at ratio 1.5 gives a 1200 by 900
    // canvas.
    const QSize size = view->size() * ratio;
    if (canvas.size() != size || canvas.format() != QImage::Format_ARGB32_Premultiplied)
        canvas = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // A failed allocation of the large canvas leaves it null, and the caller gets a null image.
    if (canvas.isNull())
        return {};
    canvas.setDevicePixelRatio(ratio);
    // A reused canvas still holds the previous page, so it is cleared before each render.
    canvas.fill(Qt::transparent);
    view->render(&canvas, QPoint(), QRegion(view->rect()),
                 QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    return ThumbnailOf(canvas, label);
}
