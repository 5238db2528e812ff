#pragma once

#include "MainWindowUi.h"
#include "texts/Notices.h"
#include "texts/uLingo.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPixmap>
#include <QStringList>

#include <memory>

class AlertServer;
class JobListWindow;
class Bookmark;
class SaveCommand;
class SaveDialogHost;
class VintraCore;

// The main window: it builds its widgets (MainWindowUi), starts the program
// (VintraCore) and wires the two together. It shows what the core's state
// says, answers its notices with real message boxes, sounds and the alert
// window, and hands the user's commands to the subsystems. Tests find its
// widgets by their object names.
class TfrmVintra : public QMainWindow, private LanguageTarget, private Notices {
    Q_OBJECT
public:
    struct Options {
        QString programFolder;  // empty: the executable's folder
        QStringList arguments;  // the first one, when present, is a template to open
        QString journalPath;    // the capture journal's file; empty: none
    };

    explicit TfrmVintra(const Options &options, QWidget *parent = nullptr);
    ~TfrmVintra() override;

    VintraCore &core() { return *core_; }
    // True once the grid was taken up from the journal (restored, discarded
    // or nothing to offer), after the window first showed.
    bool gridTakenUp() const { return gridTakenUp_; }

    // Start-up, resizing and closing.
    void FormCreate();
    void FormResize();
    void LoadLogo();

    // Handlers of the window's commands.
    void itiCloseItemClick();
    void mmIndicClick();
    void mnShowOptionsClick();
    void acOpenExecute();
    // Say in the status line how many rows went, or why none did.
    void acDeleteExecute();
    void adDeduplicateExecute();
    // The save buttons: the Excel one preselects the workbook type.
    void acSaveExecute(bool fromExcelButton);
    void acSetWantsEmailExecute();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The language file reaches the controls through these.
    void setHint(const QString &control, const QString &text) override;
    void setCaption(const QString &control, const QString &text) override;
    void setHeaderColours(const QString &header, const QColor &caption, const QColor &headerColour) override;

    // What the program asks of the user.
    void showMessage(const QString &text) override;
    void playQuestionSound() override;
    void showAlertServer() override;

    void wireCommands();
    void wireAddressBox();
    void wireJournal();
    // "Run a job list..." opens the job list's window for the active template.
    void wireJobList();
    // Unsaved rows in the journal: the user chooses to restore or discard.
    void offerRestore();
    void sayWhatIsKept();
    void edAddressReturnPressed();
    void followPageLoads();
    void restoreCaptureOptions();
    void bindState();
    void placeBrowserViews();
    // Browsing options, quick list, bookmark, update checks, bug report.
    void wireOnlineAndPages();
    void layoutDocks();
    void restoreToolbarLayouts();
    void saveToolbarLayouts();
    void FormCloseQuery();
    void FormClose();
    void FormDestroy();

    MainWindowUi ui_;
    Options options_;
    VintraCore *core_ = nullptr;
    AlertServer *alertServer_ = nullptr;
    SaveDialogHost *saveHost_ = nullptr;
    SaveCommand *saveCommand_ = nullptr;
    Bookmark *bookmark_ = nullptr;
    QPixmap logo_;
    QElapsedTimer lastSound_;
    bool closing_ = false;
    bool restoreOffered_ = false;
    bool gridTakenUp_ = false;
    JobListWindow *jobListWindow_ = nullptr; // a child: goes with the window
};
