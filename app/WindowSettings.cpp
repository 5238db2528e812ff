/*
 * Keeps capture options, formula protection and window geometry in the settings store, and holds
 * screen-placement helpers. Every read and write opens its own QSettings under the same names, so
 * each call sees what earlier ones wrote. PlacedInside is the move step that FittedInside and
 * KeepWindowOnScreen build on. KeepSortIndicatorInStep wires the model's change signals to the
 * header, so it is called once per header and model pair.
 */
#include "WindowSettings.h"

#include "capture/CaptureOptions.h"
#include "grid/GridModel.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QToolBar>

namespace {
// QSettings cannot be copied, so this return by value relies on C++17 guaranteed copy elision.
QSettings settings() { return QSettings(QStringLiteral("Quorware"), QStringLiteral("VintraMain")); }
const QString DelayKey = QStringLiteral("Capture/Delay");
const QString AutoTurnKey = QStringLiteral("Capture/AutoTurn");
const QString DetailPagesAtOnceKey = QStringLiteral("Capture/DetailPagesAtOnce");
const QString DetailPagesPerSiteKey = QStringLiteral("Capture/DetailPagesPerSite");
const QString GeometryKey = QStringLiteral("Window/Geometry");
const QString FormulaProtectionKey = QStringLiteral("Export/ProtectFormulas");
}

void WindowSettings::readCaptureOptions(CaptureOptions &options)
{
    const QSettings s = settings();
    bool ok = false;
    // toInt with ok leaves the current delay when the key is absent or not a number.
    const int delay = s.value(DelayKey).toInt(&ok);
    if (ok)
        options.setDelaySeconds(delay);
    // isValid tells a stored false apart from a key that was never written.
    const QVariant autoTurn = s.value(AutoTurnKey);
    if (autoTurn.isValid())
        options.autoTurn = autoTurn.toBool();
    // The current values serve as defaults, so both numbers always pass through setDetailPages,
    // even when neither was stored.
    options.setDetailPages(s.value(DetailPagesAtOnceKey, options.detailPagesAtOnce).toInt(),
                           s.value(DetailPagesPerSiteKey, options.detailPagesPerSite).toInt());
}

void WindowSettings::writeCaptureOptions(const CaptureOptions &options)
{
    QSettings s = settings();
    s.setValue(DelayKey, options.delaySeconds);
    s.setValue(AutoTurnKey, options.autoTurn);
    s.setValue(DetailPagesAtOnceKey, options.detailPagesAtOnce);
    s.setValue(DetailPagesPerSiteKey, options.detailPagesPerSite);
}

// An absent key reads as true.
bool WindowSettings::readFormulaProtection() { return settings().value(FormulaProtectionKey, true).toBool(); }

void WindowSettings::writeFormulaProtection(bool on) { settings().setValue(FormulaProtectionKey, on); }

std::optional<QByteArray> WindowSettings::readGeometry()
{
    const QByteArray geometry = settings().value(GeometryKey).toByteArray();
    // An empty array is taken as never written, since geometry is only stored when the window
    // closes.
    if (geometry.isEmpty())
        return std::nullopt;
    return geometry;
}

void WindowSettings::writeGeometry(const QByteArray &geometry) { settings().setValue(GeometryKey, geometry); }

QRect PlacedInside(const QRect &frame, const QRect &area)
{
    QRect placed = frame;
    // Right and bottom are moved first, then left and top, so left and top win when the frame is
    // too large. For a frame spanning 0..1999 in an area spanning 0..1919, moveRight puts its left
    // at -80, and moveLeft puts it back at 0.
    if (placed.right() > area.right())
        placed.moveRight(area.right());
    if (placed.bottom() > area.bottom())
        placed.moveBottom(area.bottom());
    if (placed.left() < area.left())
        placed.moveLeft(area.left());
    if (placed.top() < area.top())
        placed.moveTop(area.top());
    return placed;
}

void BringFloatingToolbarsOnScreen(QMainWindow &dock)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    // Direct children only: the dock's own toolbars, not those inside nested widgets.
    for (QToolBar *bar : dock.findChildren<QToolBar *>(Qt::FindDirectChildrenOnly)) {
        if (!bar->isFloating() || bar->isHidden())
            continue;
        const QRect frame = bar->frameGeometry();
        // The first screen is the fallback when the frame overlaps none.
        QRect area = screens.constFirst()->availableGeometry();
        qint64 largestOverlap = 0;
        for (QScreen *screen : screens) {
            const QRect overlap = frame.intersected(screen->availableGeometry());
            const qint64 size = qint64(overlap.width()) * overlap.height();
            if (!overlap.isEmpty() && size > largestOverlap) {
                largestOverlap = size;
                area = screen->availableGeometry();
            }
        }
        const QRect placed = PlacedInside(frame, area);
        if (placed != frame)
            bar->move(bar->pos() + (placed.topLeft() - frame.topLeft()));
        // Raised even when not moved, so the maximised window cannot cover it.
        bar->raise();
    }
}

void KeepSortIndicatorInStep(QHeaderView &header, GridModel &model)
{
    // The lambda holds references to header and model. Each connection uses the header as its
    // context, so the connections end when the header goes.
    const auto follow = [&header, &model] {
        // Setting the arrow asks the model to sort by caption, which a grid
        // in caption order takes as nothing to do.
        if (model.isSortedByCaption()
            && (header.sortIndicatorSection() != 0 || header.sortIndicatorOrder() != Qt::AscendingOrder))
            header.setSortIndicator(0, Qt::AscendingOrder);
    };
    // These signals cover a sort, a clear or restore, and the rows a capture adds, which re-sort
    // by caption.
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, &header, follow);
    QObject::connect(&model, &QAbstractItemModel::modelReset, &header, follow);
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &header, follow);
    // Applied once now for the grid's current order.
    follow();
}
