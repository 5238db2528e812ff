#pragma once

#include "FormState.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <memory>

class CaptureRun;
class ExtraDataCollection;
class GridModel;
class IHostBrowser;
class MainNavigation;
class TemplateActivation;
class TQuorBrowser;

// The program without its window: the three browsers, the grid's data, the
// state the window shows, and the commands that work on them. The main
// window and the headless front end each drive one.
class VintraCore : public QObject {
    Q_OBJECT
public:
    // browserParent hosts the browsers' views (the web page of the pager,
    // or a hidden widget when there is no window).
    explicit VintraCore(QWidget *browserParent, QObject *parent = nullptr);
    ~VintraCore() override;

    FormState state;
    TQuorBrowser *WB = nullptr;       // the visible main browser
    TQuorBrowser *wb2 = nullptr;      // the working browser behind it
    TQuorBrowser *WBassist = nullptr; // the assistant browser, off-screen
    GridModel *lv = nullptr;          // the grid's data
    QTimer Timer;                     // one-second ticks of the update button

    // The user-agent text sent with the browser-type request.
    QString BrowserAgent = QStringLiteral("Mozilla/4.0 (compatible; MSIE 11.0; Windows NT 6.0)");

    // Start-up steps that need no window: browsers with their options, the
    // browser-type request, the event handlers, the program folder and the
    // caption. programFolder empty means the executable's folder.
    void createBrowsers();
    void sendBrowserTypeRequest();
    void attachBrowserHandlers();
    void setProgramFolder(const QString &programFolder);
    void readCaptionPrefix();
    QString makerSite() const { return makerSite_; }
    QString makerSiteName() const { return makerSiteName_; }

    // Commands.
    void updatecount();
    void acGobackExecute();
    void acForwardExecute();
    void acRefreshExecute();
    void acStopExecute();
    void acHomeExecute();
    void mmIndicClick();

    // Grid commands; each ends by showing the row count.
    void acClearGridExecute();
    void acDeleteExecute(const QList<int> &selectedRows);
    void adDeduplicateExecute();

    // Capture runs and the display of extra-data collection.
    CaptureRun &capture() { return *capture_; }
    ExtraDataCollection &extras() { return *extras_; }

    // Templates.
    TemplateActivation &templates() { return *templates_; }
    void loadtemplate(const QString &path);
    bool PluginIsOK();
    // Releases the active template, if any, at closing.
    void releaseTemplate();
    // The browsers as lent to templates; the core keeps one reference each.
    IHostBrowser *lentWorkingBrowser();
    IHostBrowser *lentAssistBrowser();

private:
    QString makerSite_;
    QString makerSiteName_;
    QWidget *browserParent_;
    std::unique_ptr<MainNavigation> navigation_;
    std::unique_ptr<TemplateActivation> templates_;
    std::unique_ptr<ExtraDataCollection> extras_;
    std::unique_ptr<CaptureRun> capture_;
    IHostBrowser *lentWorking_ = nullptr;
    IHostBrowser *lentAssist_ = nullptr;
};
