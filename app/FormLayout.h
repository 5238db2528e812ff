#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the grid and the browsers go when the window changes size.
struct FormLayoutInput {
    QSize opData;          // the "Data Grid" page
    int dpDataHeight = 0;  // its toolbar dock
    int edURLHeight = 0;   // its status line
    QSize opWeb;           // the "Web Navigation" page
    int dpWebHeight = 0;   // its toolbar dock
    int mmIndicHeight = 0; // its progress memo
    bool optionsVisible = false;
    int optionsHeight = 0; // the browsing-options panel
};

struct FormLayoutResult {
    QRect lv;
    QRect WB;
    QPoint WBassist;
};

FormLayoutResult ComputeFormLayout(const FormLayoutInput &in);
