#pragma once

class QToolBar;
class QWidget;
class VintraCore;

// The "New template" command beside Open: the template maker on the page
// the main browser shows, in a window of its own, saving into the templates
// folder and opening the saved file at once.
void WireTemplateMaker(QWidget &window, QToolBar &bar, VintraCore &core);
