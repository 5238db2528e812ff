#pragma once

#include <QList>
#include <QString>

class QAction;
class QColor;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QToolBar;
class QToolButton;
class QWidget;
class SideBar;
class WaitBar;

// The main window's widgets, built in code the way a form file would build
// them, each under the name the rest of the program knows it by. Nothing is
// connected here: the window wires them to the program.
struct MainWindowUi {
    void setupUi(QMainWindow *window);

    QMainWindow *window = nullptr;
    SideBar *vpl = nullptr;
    QCheckBox *cbAutoTurn = nullptr;
    QSpinBox *spSpeed = nullptr;
    QLabel *spSpeedLabel = nullptr;
    WaitBar *ImgWait2 = nullptr;
    QLabel *ImgLogo = nullptr;
    QLabel *ImgVintra2 = nullptr;
    QToolButton *btnupdateprog = nullptr;
    QToolButton *btnUpdateplugin = nullptr;
    QPlainTextEdit *mmControl = nullptr;
    QLabel *itiCaptureBadge = nullptr;
    QLabel *indicGrid = nullptr;
    QTabWidget *pg = nullptr;
    QWidget *opWeb = nullptr;
    QWidget *opData = nullptr;
    QMainWindow *dpWeb = nullptr;
    QMainWindow *dpData = nullptr;
    QGroupBox *pnlBrowsingOptions = nullptr;
    QList<QCheckBox *> cgBrowserOptions;
    QPlainTextEdit *mmIndic = nullptr;
    QTableView *lv = nullptr;
    QLineEdit *edURL = nullptr;
    QStackedWidget *osbPanel0 = nullptr;
    QProgressBar *osbProgress = nullptr;
    QLabel *osbPanels[4] = {};
    QToolBar *tbSave = nullptr;
    QToolBar *tbDelete = nullptr;
    QAction *acUndo = nullptr;   // the last removal from the grid undone
    QAction *acResume = nullptr; // the journal's last capture resumed
    QMenu *mnPopCapture = nullptr;    // under the Capture button
    QAction *acRunJobList = nullptr;  // "Run a job list...": a JOBS.tsv with the active template
    QToolBar *tbUpdate = nullptr;
    QToolBar *tbAddress = nullptr;
    QLineEdit *edAddress = nullptr;   // the address box above WB
    QAction *acFocusAddress = nullptr; // Ctrl+L
    QMenu *mnPopHome = nullptr;
    QAction *mnHomeVintra = nullptr;
    QAction *mnPlugInHome = nullptr;
    QAction *mnOwnIdentity = nullptr; // the engine's own agent; the identities follow it
    QList<QAction *> identityItems;  // Chrome1 ... Safari1
    QMenu *mnFavoritePage = nullptr;
    QAction *mnPopFavoritePage = nullptr;
    QMenu *mnPopAllOptions = nullptr;
    QAction *mnShowOptions = nullptr;
    QMenu *PopCSV = nullptr;
    QAction *mnComma = nullptr;
    QAction *mnSemicolon = nullptr;
    QAction *mnTab = nullptr;
    QAction *mnProtectFormulas = nullptr; // checked: CSV cells that would run as formulas get an apostrophe
    QAction *saveXls = nullptr; // the Excel button's command
    QAction *saveCsv = nullptr; // the CSV button's command

    // The actions of axions.
    QAction *acOpen = nullptr;
    QAction *acHome = nullptr;
    QAction *acGoback = nullptr;
    QAction *acForward = nullptr;
    QAction *acRefresh = nullptr;
    QAction *acStop = nullptr;
    QAction *acCapture = nullptr;
    QAction *acSetWantsEmail = nullptr;
    QAction *acShowBrowserImages = nullptr;
    QAction *acBugReport = nullptr;
    QAction *acDelete = nullptr;
    QAction *acClearGrid = nullptr;
    QAction *adDeduplicate = nullptr;
    QAction *acSave = nullptr;
    QAction *acSaveExcel = nullptr;

private:
    void buildActions();
    void buildSideBar();
    void buildWebPage();
    void buildDataPage();
    void buildStatusBar();
    QToolButton *toolButton(QToolBar *bar, const QString &name, QAction *action, const QString &hint);
};

// The side bar's badges: red when something needs the user, green otherwise.
inline const QString AlertBadgeStyle = QStringLiteral("color: white; background: #D00000; border-radius: 3px;");
inline const QString CalmBadgeStyle = QStringLiteral("color: white; background: #2E8B57; border-radius: 3px;");

// The light yellow of the window's memos and status line.
void PaintMemo(QWidget *memo, const QColor &text, bool bold, int pointSize = 0);

// The progress indicator's text as shown: on lines that hold right-to-left
// text each tab-separated field is isolated (U+2068 ... U+2069), so that the
// fields keep their order from left to right; other lines stay as they are.
QString IndicatorShown(const QString &indicator);
