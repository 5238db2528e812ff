/*
 * Computes the grid's and the main browser's rectangles from the page sizes less their docks,
 * status line, memo and any shown options panel, with 5-pixel side margins; WBassist always goes
 * to (-2500, -1500).
 */
#include "FormLayout.h"

FormLayoutResult ComputeFormLayout(const FormLayoutInput &in)
{
    FormLayoutResult out;
    out.lv = QRect(5, in.dpDataHeight + 10, in.opData.width() - 10,
                   in.opData.height() - 15 - in.edURLHeight - in.dpDataHeight);
    const int panel = in.optionsVisible ? in.optionsHeight : 0;
    out.WB = QRect(5, in.dpWebHeight + 10 + panel, in.opWeb.width() - 10,
                   in.opWeb.height() - in.dpWebHeight - in.mmIndicHeight - 15 - panel);
    out.WBassist = QPoint(-2500, -1500);
    return out;
}
