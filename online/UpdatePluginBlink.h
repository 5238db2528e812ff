#pragma once

#include "OnlineTexts.h"

#include <QString>

class QTimer;
class UpdateView;

// The ticks of the window's Timer: while it runs, the caption of
// btnUpdateplugin alternates between "Update this plugin?" and the file stem
// of the template it offers. The first tick after start-up only stops the
// timer, so a template loaded before it does not make the caption alternate.
class UpdatePluginBlink {
public:
    UpdatePluginBlink(UpdateView &view, QTimer &timer, UpdateTexts texts);

    void TimerTimer();
    bool firstTickDone() const { return firstTickDone_; }

    // What follows the last "/" of the address, up to its first ".".
    static QString FileStem(const QString &address);

private:
    UpdateView &view_;
    QTimer &timer_;
    UpdateTexts texts_;
    bool firstTickDone_ = false;
};
