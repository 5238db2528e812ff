#pragma once

#include <QImage>
#include <QString>

class TQuorBrowser;

// The side bar's picture of a page: the browser's view stretched to 130 by
// 130 pixels, framed, with the label written in red near its centre.
// A null image when the browser shows no document.
QImage WebBrowserScreenShot(TQuorBrowser &browser, const QString &label);
// The same, drawing the view into canvas, which the caller keeps from page
// to page: a picture of the whole view is megabytes, and a new one at each
// page is memory taken and handed back every time.
QImage WebBrowserScreenShot(TQuorBrowser &browser, const QString &label, QImage &canvas);

// The same drawing from a picture of the page.
QImage ThumbnailOf(const QImage &page, const QString &label);
