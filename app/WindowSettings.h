#pragma once

#include <QByteArray>
#include <QRect>

#include <optional>

class QHeaderView;
class QMainWindow;
class GridModel;
struct CaptureOptions;

// What the window keeps between runs beside the bookmark, under the same
// settings ("Quorware"/"VintraMain"): the capture's delay and automatic
// page turn, CSV formula protection, and the window's geometry.
namespace WindowSettings {
// Fills in what was kept; what was never kept stays as it is.
void readCaptureOptions(CaptureOptions &options);
void writeCaptureOptions(const CaptureOptions &options);
// On until the user switches it off.
bool readFormulaProtection();
void writeFormulaProtection(bool on);
// Nothing before the first close.
std::optional<QByteArray> readGeometry();
void writeGeometry(const QByteArray &geometry);
}

// A floating toolbar of the dock is moved wholly onto the screen area it
// overlaps most (the first one when it overlaps none) and raised above the
// window, so that neither a screen that went away nor the maximised window
// can hide it. Docked toolbars are left alone.
void BringFloatingToolbarsOnScreen(QMainWindow &dock);

// The smallest move that puts frame inside area (the top left corner wins
// when the frame is larger).
QRect PlacedInside(const QRect &frame, const QRect &area);

// The header's sort arrow follows the grid: whenever the model is back in
// caption order (it sorts by caption again when rows arrive after a column
// sort), the arrow shows the first column ascending.
void KeepSortIndicatorInStep(QHeaderView &header, GridModel &model);
