#pragma once

#include <QImage>
#include <QObject>
#include <QString>

// What the main window shows, kept apart from its widgets: the subsystems
// write here, the window (or the headless front end) shows it. Tests read it.
// What the user sets for a capture is in CaptureOptions; messages, sounds and
// the alert go through Notices.
class FormState : public QObject {
    Q_OBJECT
public:
    enum Page { WebPage = 0, DataPage = 1 };

    explicit FormState(QObject *parent = nullptr);

    // Window caption.
    QString caption() const { return caption_; }
    void setCaption(const QString &text);

    // Status bar osb, panels 0 to 3. Panel 0 has two styles: text, or a
    // progress bar.
    QString statusPanel(int index) const { return panels_[index]; }
    void setStatusPanel(int index, const QString &text);
    bool statusProgressStyle() const { return progressStyle_; }
    int statusProgress() const { return progress_; }
    int statusProgressMax() const { return progressMax_; }
    void showStatusProgress(int progress, int maximum);
    void showStatusText(const QString &text); // panel 0 in text style

    // mmIndic: shows and keeps its text in capitals.
    QString indicator() const { return indicator_; }
    void setIndicator(const QString &text);

    // edURL: the status line under the grid.
    QString statusLine() const { return statusLine_; }
    void setStatusLine(const QString &text);

    // mmControl: the small memo of the side bar.
    QString controlMemo() const { return controlMemo_; }
    void setControlMemo(const QString &text);
    // Its text at rest, when no extra data is being collected.
    void restoreControlMemo();

    // The run flag: the "Click to stop!" badge of itiCapture.
    bool runBadge() const { return runBadge_; }
    void setRunBadge(bool visible);

    // ImgWait2's animation.
    bool waitAnimation() const { return waitAnimation_; }
    void setWaitAnimation(bool on);

    // ImgLogo: a page thumbnail, or the logo when null.
    QImage thumbnail() const { return thumbnail_; }
    void setThumbnail(const QImage &image);
    void restoreLogo() { setThumbnail(QImage()); }

    // updatecount: panel 2 and the indicGrid badge.
    qint64 lineCount() const { return lineCount_; }
    void showLineCount(qint64 rows, const QString &linesInGridText);

    // Page of the pager pg.
    int page() const { return page_; }
    void showPage(int page);

    // Menu item mnPlugInHome: its hint is the template's start page.
    QString pluginHomeHint() const { return pluginHomeHint_; }
    void setPluginHome(const QString &hint, const QString &caption);

    // Side-bar buttons of the update checks.
    bool updatePluginVisible() const { return updatePluginVisible_; }
    void setUpdatePluginVisible(bool visible);
    QString updatePluginHint() const { return updatePluginHint_; }
    void setUpdatePluginHint(const QString &hint);
    QString updatePluginCaption() const { return updatePluginCaption_; }
    void setUpdatePluginCaption(const QString &caption);
    bool updateProgVisible() const { return updateProgVisible_; }
    void setUpdateProgVisible(bool visible);
    QString updateProgHint() const { return updateProgHint_; }
    void setUpdateProgHint(const QString &hint);

signals:
    void captionChanged(const QString &text);
    void statusPanelChanged(int index, const QString &text);
    void statusProgressChanged(int progress, int maximum);
    void indicatorChanged(const QString &text);
    void statusLineChanged(const QString &text);
    void controlMemoChanged(const QString &text);
    void runBadgeChanged(bool visible);
    void waitAnimationChanged(bool on);
    void thumbnailChanged(const QImage &image);
    void lineCountChanged(qint64 rows);
    void pageChanged(int page);
    void pluginHomeChanged(const QString &hint, const QString &caption);
    void updateButtonsChanged();

private:
    QString caption_;
    QString panels_[4];
    bool progressStyle_ = true;
    int progress_ = 0;
    int progressMax_ = 100;
    QString indicator_ = QStringLiteral("PROGRESS INDICATOR");
    QString statusLine_ = QStringLiteral("URL Navigator");
    QString controlMemo_;
    bool runBadge_ = false;
    bool waitAnimation_ = false;
    QImage thumbnail_;
    qint64 lineCount_ = 0;
    int page_ = WebPage;
    QString pluginHomeHint_;
    bool updatePluginVisible_ = false;
    QString updatePluginHint_;
    QString updatePluginCaption_;
    bool updateProgVisible_ = false;
    QString updateProgHint_;
};
