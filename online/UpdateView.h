#pragma once

#include <QString>

// What the update checks and downloads show: the window's caption and the
// side bar's two update buttons, the program's and the active template's.
// A button's hint is the address it downloads from. The shell's presenter
// gives one.
class UpdateView {
public:
    virtual ~UpdateView() = default;

    virtual void setCaption(const QString &text) = 0;

    // btnupdateprog
    virtual QString updateProgHint() const = 0;
    virtual void setUpdateProgHint(const QString &hint) = 0;
    virtual void setUpdateProgVisible(bool visible) = 0;

    // btnUpdateplugin; its caption alternates while the blink timer runs.
    virtual QString updatePluginHint() const = 0;
    virtual void setUpdatePluginVisible(bool visible) = 0;
    virtual QString updatePluginCaption() const = 0;
    virtual void setUpdatePluginCaption(const QString &caption) = 0;
};
