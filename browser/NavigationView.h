#pragma once

#include <QString>

// What the browsers' events show in the window: the caption while the main
// browser goes to a page, and the first status panel's ready text or
// progress bar. The shell's presenter gives one.
class NavigationView {
public:
    virtual ~NavigationView() = default;

    virtual void setCaption(const QString &text) = 0;
    virtual void showStatusText(const QString &text) = 0;
    virtual void showStatusProgress(int progress, int maximum) = 0;
};
