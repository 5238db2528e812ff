#pragma once

#include <QImage>
#include <QString>

// What a run shows while it goes: the shell's side of the window (the
// caption, the indicator, the status line and panels, the badge of the
// Capture toggle, the thumbnail and the row count). The window's presenter
// and the headless front end each give one.
class RunView {
public:
    virtual ~RunView() = default;

    virtual QString caption() const = 0;
    virtual void setCaption(const QString &text) = 0;
    virtual QString indicator() const = 0;
    virtual void setIndicator(const QString &text) = 0;
    virtual void setStatusLine(const QString &text) = 0;
    virtual void setStatusPanel(int index, const QString &text) = 0;
    virtual void showStatusText(const QString &text) = 0;
    virtual bool runBadge() const = 0;
    virtual void setRunBadge(bool visible) = 0;
    virtual void setWaitAnimation(bool on) = 0;
    virtual void setThumbnail(const QImage &image) = 0;
    virtual void restoreLogo() = 0;
    virtual void restoreControlMemo() = 0;
    virtual void showLineCount(qint64 rows, const QString &linesInGridText) = 0;
};
