#pragma once

#include "FormState.h"
#include "NavigationPresenter.h"
#include "RunPresenter.h"
#include "TemplatePresenter.h"
#include "UpdatePresenter.h"
#include "capture/CaptureOptions.h"
#include "installation/InstallSettings.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class CaptureRun;
class ExtraDataCollection;
class GridModel;
class HomePageProbe;
class JournalKeeper;
class LanguageTarget;
class MainNavigation;
class Notices;
class TemplateActivation;
class QWebEngineProfile;
class TQuorBrowser;

// The program without its window: the three browsers, the grid's data, the
// state the window shows, and the subsystems that work on them, wired
// together. The main window, the headless front end and the tests each
// start one the same way.
class VintraCore : public QObject {
    Q_OBJECT
public:
    // browserParent hosts the browsers' views (the web page of the pager, or
    // a hidden widget when there is no window); notices answers messages,
    // sounds and the alert.
    VintraCore(QWidget *browserParent, Notices &notices, QObject *parent = nullptr);
    ~VintraCore() override;

    struct StartOptions {
        QString programFolder;              // empty: the executable's folder
        LanguageTarget *controls = nullptr; // the window's controls; none: message texts only
        bool browserTypeRequest = false;    // first send WB to the maker's browser-type page
        // The journal's file; empty: no journal. The front end then takes
        // the grid up: journal().restore() or journal().startFresh().
        QString journalPath;
        // The browsers' profile, which must outlive the core; none: the
        // engine's default one.
        QWebEngineProfile *profile = nullptr;
    };
    // Browsers with their options, the program folder, the browser-type
    // request, the event handlers, blank pages in the two hidden browsers,
    // the caption prefix, the language file and the row count.
    void start(const StartOptions &options);
    // Between runs: makes the core what a new one would be once started,
    // but in the same browsers, whose engine processes are slow to start. A
    // new grid, the journal at journalPath (none when empty; the grid is then
    // taken up as after start()), no template and no state of the runs
    // before. The maker's site, asked about the template already, is not
    // asked again.
    void startAnew(const QString &journalPath);

    FormState state;
    // What each subsystem shows, written into the state.
    RunPresenter runView{state};
    NavigationPresenter navigationView{state};
    TemplatePresenter templateView{state};
    UpdatePresenter updateView{state};
    CaptureOptions options;
    Notices &notices;
    TQuorBrowser *WB = nullptr;       // the visible main browser
    TQuorBrowser *wb2 = nullptr;      // the working browser behind it
    TQuorBrowser *WBassist = nullptr; // the assistant browser, off-screen
    GridModel *lv = nullptr;          // the grid's data
    QTimer Timer;                     // one-second ticks of the update button

    // The user-agent text sent with the start-up browser-type request, then
    // the identity chosen in the "Pass off as new browser..." menu.
    QString BrowserAgent = QStringLiteral("Mozilla/4.0 (compatible; MSIE 11.0; Windows NT 6.0)");
    void sendBrowserTypeRequest();
    // An identity was chosen: from now on every site the three browsers
    // visit sees this agent. Empty: the engine's own agent again.
    void passOffAs(const QString &agent);
    QString ownAgent() const { return ownAgent_; }

    // Reads the maker's site from the installation's index.ini.
    void setProgramFolder(const QString &programFolder);
    const MakerSite &makerSite() const { return makerSite_; }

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
    // Brings back the rows of the last removal; false when there was none.
    bool acUndoExecute();
    // Goes on with the journal's last run at the page after the last one
    // kept, in the journaled grid, with the options and the extra-data switch
    // that run had (`adjust` may change them first); `templatePath`, when
    // given, must be the run's template. False, after a message, when there
    // is nothing to resume or the template cannot be used.
    bool resumeLastCapture(const QString &templatePath = QString(),
                           const std::function<void(RunSettings &)> &adjust = {});
    // A run the journal could resume: one page kept, a page to go on with.
    bool canResume() const;

    // The subsystems, once started.
    CaptureRun &capture() { return *capture_; }
    ExtraDataCollection &extras() { return *extras_; }
    TemplateActivation &templates() { return *templates_; }
    JournalKeeper &journal() { return *journal_; }
    // Shows the home page's blocks that need the maker's or the demo site.
    HomePageProbe &homeProbe() { return *homeProbe_; }
    void loadtemplate(const QString &path);
    bool PluginIsOK();

signals:
    // A resumed run took its options and switch from the journal: the
    // window's controls show them.
    void runSettingsResumed();

private:
    void createBrowsers(QWebEngineProfile *profile);
    // The template's activation, the extra-data switch and the capture, on
    // the grid and the browsers.
    void makeRunParts();
    void attachBrowserHandlers();
    void readCaptionPrefix();
    void keepJournal();

    MakerSite makerSite_;
    QString ownAgent_;
    bool agentChanged_ = false;
    QWidget *browserParent_;
    std::unique_ptr<JournalKeeper> journal_;
    bool resuming_ = false; // the next run goes on with the journal's last one
    std::unique_ptr<MainNavigation> navigation_;
    std::unique_ptr<TemplateActivation> templates_;
    std::unique_ptr<ExtraDataCollection> extras_;
    std::unique_ptr<CaptureRun> capture_;
    std::unique_ptr<HomePageProbe> homeProbe_;
};
