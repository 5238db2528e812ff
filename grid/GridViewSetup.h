#pragma once

class GridModel;
class QTableView;

// Puts the grid model into a table view set up for a million rows (fixed
// row height, no row header, whole-row extended selection) and keeps the
// view's column widths and the model's in step both ways. A click on a
// column header sorts by that column through the model.
void SetUpGridView(QTableView &view, GridModel &model);
