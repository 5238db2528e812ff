#pragma once

#include <QString>

class VintraCore;

// Making a template library the active template: loading it, checking the
// maker's site for a newer copy, naming the window after it, opening its
// start page, shaping the grid and lending it a browser.
class TemplateActivation {
public:
    explicit TemplateActivation(VintraCore &core);

    // Every failure is told to the user and swallowed.
    void loadtemplate(const QString &s);
    // True when a template is active; otherwise says so.
    bool PluginIsOK();
    // The "PlugIn - Home" menu item: the template's start page again.
    void mnPlugInHomeClick();

private:
    void checkForTemplateUpdate(const QString &s);
    void lendBrowser();

    VintraCore &core_;
};
