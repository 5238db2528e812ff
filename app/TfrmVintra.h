#pragma once

#include "uLingo.h"

#include <QMainWindow>
#include <QStringList>

class AlertServer;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTimer;
class QToolBar;
class QToolButton;
class SaveCommand;
class SaveDialogHost;
class SideBar;
class TQuorBrowser;
class VintraCore;
class WaitBar;
class Bookmark;

// The main window. It owns the widgets and shows what the core's state
// says; its handlers call into the subsystems.
class TfrmVintra : public QMainWindow, private LanguageTarget {
    Q_OBJECT
public:
    struct Options {
        QString programFolder;  // empty: the executable's folder
        QStringList arguments;  // the first one, when present, is a template to open
    };

    explicit TfrmVintra(const Options &options, QWidget *parent = nullptr);
    ~TfrmVintra() override;

    VintraCore &core() { return *core_; }

    // Start-up, resizing and closing.
    void FormCreate();
    void FormResize();
    void LoadLogo();

    // Handlers of the window's commands.
    void itiCloseItemClick();
    void mmIndicClick();
    void mnShowOptionsClick();
    void acOpenExecute();
    void acDeleteExecute();
    // The save buttons: the Excel one preselects the workbook type.
    void acSaveExecute(bool fromExcelButton);
    void acSetWantsEmailExecute();

    // Widgets, by the names the rest of the program knows them by.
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
    QToolBar *tbUpdate = nullptr;
    QMenu *mnPopHome = nullptr;
    QAction *mnPlugInHome = nullptr;
    QMenu *mnFavoritePage = nullptr;
    QAction *mnPopFavoritePage = nullptr;
    QMenu *mnPopAllOptions = nullptr;
    QMenu *PopCSV = nullptr;
    QAction *mnComma = nullptr;
    QAction *mnSemicolon = nullptr;
    QAction *mnTab = nullptr;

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
    AlertServer *alertServer = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The language file reaches the controls through these.
    void setHint(const QString &control, const QString &text) override;
    void setCaption(const QString &control, const QString &text) override;
    void setHeaderColours(const QString &header, const QColor &caption, const QColor &headerColour) override;

    void buildActions();
    void buildSideBar();
    void buildWebPage();
    void buildDataPage();
    void buildStatusBar();
    void bindState();
    void layoutDocks();
    QToolButton *toolButton(QToolBar *bar, const QString &name, QAction *action, const QString &hint);
    void restoreToolbarLayouts();
    void saveToolbarLayouts();
    void FormCloseQuery();
    void FormClose();
    void FormDestroy();

    Options options_;
    VintraCore *core_ = nullptr;
    SaveDialogHost *saveHost_ = nullptr;
    SaveCommand *saveCommand_ = nullptr;
    QPixmap logo_;
    bool closing_ = false;

    // Browsing options, quick list, bookmark, update checks, bug report.
    void wireOnlineAndPages();
    Bookmark *bookmark_ = nullptr;
};
