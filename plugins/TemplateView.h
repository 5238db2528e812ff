#pragma once

#include <QString>

// What making a template active shows in the window: the caption and the
// status panels name it, the status line and the "PlugIn - Home" item its
// start page, and the side bar's template update button offers a newer copy
// from the maker's site. The shell's presenter gives one.
class TemplateView {
public:
    virtual ~TemplateView() = default;

    virtual void setCaption(const QString &text) = 0;
    virtual void setStatusPanel(int index, const QString &text) = 0;
    virtual void setStatusLine(const QString &text) = 0;
    virtual void setPluginHome(const QString &hint, const QString &caption) = 0;
    // The pager's web page, where the start page shows.
    virtual void showWebPage() = 0;
    // The side-bar memo's text at rest.
    virtual void restoreControlMemo() = 0;
    // btnUpdateplugin: the address of the newer copy, and whether it shows.
    virtual void setUpdatePluginHint(const QString &hint) = 0;
    virtual void setUpdatePluginVisible(bool visible) = 0;
};
