/*
 * Builds and runs the main window. The constructor creates the widgets, the core and the save
 * machinery, wires the actions and binds the core's FormState to the widgets, so most changes on
 * screen arrive as FormState signals rather than direct widget calls. FormCreate must follow
 * construction: it starts the core, after which the subsystem accessors exist. It then wires the
 * remaining parts, restores settings and loads a template named on the command line. Resizes of
 * the window or of either page recompute the grid and browser geometry, and closing runs once: it
 * stops a running capture, saves layouts and geometry, then quits.
 */
#include "TfrmVintra.h"

#include "AddressBox.h"
#include "AlertServer.h"
#include "FormLayout.h"
#include "JobListWindow.h"
#include "MakerWiring.h"
#include "ProgramLanguage.h"
#include "SaveDialogHost.h"
#include "SideBar.h"
#include "TemplateFolders.h"
#include "VintraCore.h"
#include "WindowPlacement.h"
#include "WindowSettings.h"
#include "browser/Pictures.h"
#include "browser/QuorBrowser.h"
#include "browser/QuorPage.h"
#include "capture/CaptureRun.h"
#include "capture/ExtraDataCollection.h"
#include "export/ExportError.h"
#include "export/SaveCommand.h"
#include "grid/Dedupe.h"
#include "grid/GridModel.h"
#include "grid/GridViewSetup.h"
#include "installation/Globals.h"
#include "installation/InstallSettings.h"
#include "pages/Bookmark.h"
#include "plugins/PluginText.h"
#include "plugins/TemplateActivation.h"
#include "texts/CaughtFailure.h"
#include "texts/MessageTexts.h"
#include "texts/uLingo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWebEngineView>

#include <algorithm>

namespace {
// Each call builds a new QSettings on the same organisation and application pair, so restore and
// save use the same keys; the values reach storage when the object goes out of scope.
QSettings toolbarSettings() { return QSettings(QStringLiteral("Quorware"), QStringLiteral("Main")); }
}

TfrmVintra::TfrmVintra(const Options &options, QWidget *parent) : QMainWindow(parent), options_(options)
{
    ui_.setupUi(this);
    // core_ is parented to the window but is deleted explicitly in FormDestroy, which runs in the
    // destructor, so it goes before the window's children.
    core_ = new VintraCore(ui_.opWeb, *this, this);
    SetUpGridView(*ui_.lv, *core_->lv);
    KeepSortIndicatorInStep(*ui_.lv->horizontalHeader(), *core_->lv);
    saveHost_ = new SaveDialogHost(this, core_->state, *this);
    // Called by the save dialog to propose a file name: the active template's name, when one is
    // active and answers, combined with today's date.
    saveHost_->firstName = [this] {
        QString templateName;
        try {
            // active() is null before any template is loaded, and the name then stays empty.
            if (core_->templates().active())
                templateName = PluginText(core_->templates().active()->Instance()->GetTemplateName());
        } catch (...) {
            // The name is proposed without the template's.
            core_->state.setStatusLine(core_->templates().callFailed("GetTemplateName", CaughtFailureText()));
        }
        return FirstSaveName(templateName, QDate::currentDate());
    };
    // The save command works on the core's grid model and asks the user through saveHost_, so both
    // must exist first.
    saveCommand_ = new SaveCommand(*core_->lv, *saveHost_,
                                   {sNosaveExcel1, sNosaveExcel2, sWorkbookAvailable, sWorkbookUnavailable, sCsvFilter,
                                    sWorkbookFilter, sCellsWithNul, sFormulasProtected});
    wireCommands();
    bindState();
    // The filter sees resizes of both pages and mouse releases on the indicator memo; see
    // eventFilter.
    ui_.opWeb->installEventFilter(this);
    ui_.opData->installEventFilter(this);
    ui_.mmIndic->viewport()->installEventFilter(this);
}

TfrmVintra::~TfrmVintra()
{
    // Frees what the window made with new before QObject deletes the children.
    FormDestroy();
}

// ---------------------------------------------------------------- wiring

void TfrmVintra::wireCommands()
{
    // The core's subsystems exist once it has started: look them up at each use.
    connect(ui_.acHome, &QAction::triggered, this, [this] { core_->acHomeExecute(); });
    connect(ui_.mnHomeVintra, &QAction::triggered, this, [this] { core_->acHomeExecute(); });
    connect(ui_.mnPlugInHome, &QAction::triggered, this, [this] { core_->templates().mnPlugInHomeClick(); });
    connect(ui_.acGoback, &QAction::triggered, this, [this] { core_->acGobackExecute(); });
    connect(ui_.acForward, &QAction::triggered, this, [this] { core_->acForwardExecute(); });
    connect(ui_.acRefresh, &QAction::triggered, this, [this] { core_->acRefreshExecute(); });
    connect(ui_.acStop, &QAction::triggered, this, [this] { core_->acStopExecute(); });
    connect(ui_.acOpen, &QAction::triggered, this, &TfrmVintra::acOpenExecute);
    connect(ui_.acCapture, &QAction::triggered, this, [this] { core_->capture().acCaptureExecute(); });
    connect(ui_.acSetWantsEmail, &QAction::triggered, this, &TfrmVintra::acSetWantsEmailExecute);
    connect(ui_.acClearGrid, &QAction::triggered, this, [this] { core_->acClearGridExecute(); });
    connect(ui_.acDelete, &QAction::triggered, this, &TfrmVintra::acDeleteExecute);
    connect(ui_.adDeduplicate, &QAction::triggered, this, &TfrmVintra::adDeduplicateExecute);
    connect(ui_.mnShowOptions, &QAction::triggered, this, &TfrmVintra::mnShowOptionsClick);
    connect(ui_.saveXls, &QAction::triggered, this, [this] { acSaveExecute(true); });
    connect(ui_.saveCsv, &QAction::triggered, this, [this] { acSaveExecute(false); });
    // Started through these, the save command behaves as from the CSV button.
    connect(ui_.acSave, &QAction::triggered, this, [this] { acSaveExecute(false); });
    connect(ui_.acSaveExcel, &QAction::triggered, this, [this] { acSaveExecute(false); });
    // The side bar reports items by object name; any other name is ignored.
    connect(ui_.vpl, &SideBar::itemClicked, this, [this](const QString &name) {
        if (name == QLatin1String("itiClose"))
            itiCloseItemClick();
        else if (name == QLatin1String("itiCapture"))
            core_->capture().itiCaptureItemClick();
        else if (name == QLatin1String("itiSaveGrid"))
            core_->state.showPage(FormState::DataPage);
    });
}

void TfrmVintra::bindState()
{
    FormState &s = core_->state;
    // Current values are copied in before connecting, because the signals only report later
    // changes.
    ui_.mmIndic->setPlainText(IndicatorShown(s.indicator()));
    ui_.edURL->setText(s.statusLine());
    ui_.osbPanels[2]->setText(s.statusPanel(2));
    connect(&s, &FormState::captionChanged, this, &QWidget::setWindowTitle);
    connect(&s, &FormState::statusPanelChanged, this, [this](int index, const QString &text) {
        ui_.osbPanels[index]->setText(text);
        // Text in panel 0 switches its stack to the text page at index 1; a progress update
        // switches it back to the bar at index 0.
        if (index == 0)
            ui_.osbPanel0->setCurrentIndex(1);
    });
    connect(&s, &FormState::statusProgressChanged, this, [this](int progress, int maximum) {
        ui_.osbPanel0->setCurrentIndex(0);
        // The maximum goes first because QProgressBar ignores a value outside its range: progress
        // 50 with the maximum going from 10 to 100 would otherwise be dropped.
        ui_.osbProgress->setMaximum(maximum);
        ui_.osbProgress->setValue(progress);
    });
    connect(&s, &FormState::indicatorChanged, ui_.mmIndic,
            [this](const QString &text) { ui_.mmIndic->setPlainText(IndicatorShown(text)); });
    connect(&s, &FormState::statusLineChanged, ui_.edURL, &QLineEdit::setText);
    connect(&s, &FormState::controlMemoChanged, ui_.mmControl, &QPlainTextEdit::setPlainText);
    connect(&s, &FormState::runBadgeChanged, ui_.itiCaptureBadge, &QWidget::setVisible);
    // No other template while a capture runs on this one.
    connect(&s, &FormState::runBadgeChanged, ui_.acOpen, [this](bool running) { ui_.acOpen->setEnabled(!running); });
    connect(&s, &FormState::waitAnimationChanged, ui_.ImgWait2, &WaitBar::setAnimated);
    connect(&s, &FormState::thumbnailChanged, this, [this](const QImage &image) {
        // A null image, with no thumbnail set, shows the logo held by ImgVintra2 instead.
        ui_.ImgLogo->setPixmap(image.isNull() ? ui_.ImgVintra2->pixmap() : QPixmap::fromImage(image));
    });
    connect(&s, &FormState::lineCountChanged, this, [this](qint64 rows) {
        ui_.indicGrid->setText(QString::number(rows));
        // Zero rows get the alert style, any other count the calm one.
        ui_.indicGrid->setStyleSheet(rows == 0 ? AlertBadgeStyle : CalmBadgeStyle);
    });
    connect(&s, &FormState::pageChanged, ui_.pg, &QTabWidget::setCurrentIndex);
    // Tab changes made by the user go into the state; the check skips the echo when the state
    // itself moved the tab.
    connect(ui_.pg, &QTabWidget::currentChanged, &s, [&s](int page) {
        if (s.page() != page)
            s.showPage(page);
    });
    // These are the values the core holds now; restoreCaptureOptions in FormCreate replaces them
    // with the saved ones.
    CaptureOptions &options = core_->options;
    ui_.cbAutoTurn->setChecked(options.autoTurn);
    ui_.spSpeed->setValue(options.delaySeconds);
    // Kept at once, so that the next start has them whatever ends this one.
    connect(ui_.cbAutoTurn, &QCheckBox::toggled, this, [&options](bool on) {
        options.autoTurn = on;
        WindowSettings::writeCaptureOptions(options);
    });
    connect(ui_.spSpeed, &QSpinBox::valueChanged, this, [&options](int seconds) {
        options.setDelaySeconds(seconds);
        WindowSettings::writeCaptureOptions(options);
    });
    connect(&s, &FormState::pluginHomeChanged, this, [this](const QString &hint, const QString &caption) {
        ui_.mnPlugInHome->setToolTip(hint);
        ui_.mnPlugInHome->setText(caption);
    });
    // One signal covers both update buttons, so every field of each is read back from the state.
    connect(&s, &FormState::updateButtonsChanged, this, [this, &s] {
        ui_.btnUpdateplugin->setVisible(s.updatePluginVisible());
        ui_.btnUpdateplugin->setToolTip(s.updatePluginHint());
        ui_.btnUpdateplugin->setText(s.updatePluginCaption());
        ui_.btnupdateprog->setVisible(s.updateProgVisible());
        ui_.btnupdateprog->setToolTip(s.updateProgHint());
    });
}


// ---------------------------------------------------------------- start-up

void TfrmVintra::FormCreate()
{
    VintraCore &c = *core_;
    // A template named on the command line is where the user said, before
    // the home page makes the program folder the working folder.
    QString templatePath = options_.arguments.value(0);
    // Only an existing path is made absolute; a name that does not exist stays as given, and
    // loading it later fails with a message.
    if (!templatePath.isEmpty() && QFileInfo::exists(templatePath))
        templatePath = QFileInfo(templatePath).absoluteFilePath();
    VintraCore::StartOptions start;
    start.programFolder = options_.programFolder;
    start.controls = this;
    start.browserTypeRequest = true;
    start.journalPath = options_.journalPath;
    // Everything below relies on the core having started.
    c.start(start);
    // Qt's own dialogs and the dates they show speak the installation's language.
    UseLanguageForQt(LanguageLocale(LanguageFilePath(ProgramFolder, ReadLingo()), ReadLingo()));
    KeepWindowsOnScreen();
    // A grid with no rows and a single column shows the ready prompt as that column's caption.
    if (c.lv->rowCount() == 0 && c.lv->columnCount() == 1)
        c.lv->setColumnCaption(0, sReadyToStart);
    wireJournal();
    wireJobList();
    placeBrowserViews();
    wireOnlineAndPages();
    wireAddressBox();
    followPageLoads();
    // The template maker is wired only when the UI holds a toolbar named tbOpen.
    if (auto *bar = findChild<QToolBar *>(QStringLiteral("tbOpen")))
        WireTemplateMaker(*this, *bar, c);
    LoadLogo();
    restoreCaptureOptions();

    c.acHomeExecute();
    c.state.showPage(FormState::WebPage);
    // Maximised at the first start; then as the user left it.
    const std::optional<QByteArray> geometry = WindowSettings::readGeometry();
    // restoreGeometry fails on empty or damaged data, and that also leads to a maximised window.
    if (!geometry || !restoreGeometry(*geometry))
        setWindowState(windowState() | Qt::WindowMaximized);

    if (!templatePath.isEmpty()) {
        // A failed load leaves the program running, with a message naming the path.
        try {
            c.loadtemplate(templatePath);
        } catch (...) {
            showMessage(sCannotLoadFile + templatePath);
        }
    }
    c.Timer.start();
    bookmark_->ReadFavoritePage();

    restoreToolbarLayouts();
    // The saved layouts are restored once every toolbar exists. If a saved layout took tbUpdate
    // out of the top area or started a new line with it, tbUpdate is put back in front of tbSave.
    if (ui_.dpData->toolBarArea(ui_.tbUpdate) != Qt::TopToolBarArea || ui_.dpData->toolBarBreak(ui_.tbUpdate))
        ui_.dpData->insertToolBar(ui_.tbSave, ui_.tbUpdate);
    update();
    c.state.restoreControlMemo();
    saveCommand_->SeeIfExcelIsInstalled();
    // A last layout pass, because the window and its docks may have changed size during start-up.
    FormResize();
}

void TfrmVintra::restoreCaptureOptions()
{
    CaptureOptions &options = core_->options;
    // Setting the widgets below fires the bindState handlers when a value differs, and they write
    // the same values back to the settings.
    WindowSettings::readCaptureOptions(options);
    const bool autoTurn = options.autoTurn;
    const int delay = options.delaySeconds;
    ui_.cbAutoTurn->setChecked(autoTurn);
    ui_.spSpeed->setValue(delay);
    ui_.mnProtectFormulas->setChecked(WindowSettings::readFormulaProtection());
    // Connected only after the check mark is set from the settings, so restoring it writes
    // nothing.
    connect(ui_.mnProtectFormulas, &QAction::toggled, this, [](bool on) { WindowSettings::writeFormulaProtection(on); });
}

void TfrmVintra::wireAddressBox()
{
    QLineEdit *box = ui_.edAddress;
    box->setPlaceholderText(sAddressPrompt);
    // Switches to the web page before focusing, and selects the whole address so typing replaces
    // it.
    connect(ui_.acFocusAddress, &QAction::triggered, box, [this, box] {
        ui_.pg->setCurrentIndex(FormState::WebPage);
        box->setFocus(Qt::ShortcutFocusReason);
        box->selectAll();
    });
    connect(box, &QLineEdit::returnPressed, this, &TfrmVintra::edAddressReturnPressed);
    connect(core_->WB->view(), &QWebEngineView::urlChanged, box, [box](const QUrl &address) {
        // What the user is typing stays until Enter or Escape.
        if (box->hasFocus() && box->isModified())
            return;
        box->setText(AddressShown(address, ProgramFolder));
        // Cleared so that the next page change updates the box again, even while it has focus.
        box->setModified(false);
    });
}

void TfrmVintra::followPageLoads()
{
    // "loading page..." in the caption lasts as long as the loading: then the
    // page's title (its address without one) takes its place. Any other
    // caption, a capture's, stays.
    TQuorBrowser *browser = core_->WB;
    connect(browser, &TQuorBrowser::readyStateChanged, this, [this, browser](int state) {
        // Earlier ready states mean the page is still loading; only completion replaces the
        // caption.
        if (state < READYSTATE_COMPLETE)
            return;
        FormState &s = core_->state;
        if (!s.caption().startsWith(CaptionPrefix + sLoadingPage))
            return;
        const QString title = browser->page()->title().simplified();
        // For example, the prefix plus "loading page..." becomes the prefix plus "Example Domain"
        // for a page with that title, or the prefix plus its address when the simplified title is
        // blank.
        s.setCaption(CaptionPrefix + (title.isEmpty() ? browser->LocationURL() : title));
    });
}

void TfrmVintra::edAddressReturnPressed()
{
    const QString typed = ui_.edAddress->text();
    const QUrl address = AddressFromTyped(typed);
    // Blank input returns silently; any other text that gives no valid address is reported,
    // trimmed.
    if (!address.isValid()) {
        if (!typed.trimmed().isEmpty())
            showMessage(sCannotOpenAddress.arg(typed.trimmed()));
        return;
    }
    // No longer marked modified, so the urlChanged handler may replace the text once the page
    // loads.
    ui_.edAddress->setModified(false);
    ui_.edAddress->setText(address.toString());
    core_->WB->Navigate(address.toString());
    core_->WB->view()->setFocus(Qt::OtherFocusReason);
}

void TfrmVintra::placeBrowserViews()
{
    VintraCore &c = *core_;
    // The assistant stays out of sight; the working browser hides behind WB.
    c.wb2->view()->setGeometry(573, 296, 300, 150);
    c.wb2->view()->lower();
    // It keeps a real size of 1024 by 768 while out of sight, so the pages it loads are laid out
    // at that size.
    c.WBassist->view()->move(-2500, -1500);
    c.WBassist->view()->resize(1024, 768);
    for (TQuorBrowser *b : {c.WB, c.wb2, c.WBassist})
        b->view()->show();
    // The views came last; the docks of the page go back on top of them.
    for (QWidget *w : {static_cast<QWidget *>(ui_.dpWeb), static_cast<QWidget *>(ui_.pnlBrowsingOptions),
                       static_cast<QWidget *>(ui_.mmIndic)})
        w->raise();
}

// ---------------------------------------------------------------- notices

void TfrmVintra::showMessage(const QString &text)
{
    QMessageBox::information(this, QApplication::applicationName(), text);
}

// The desktop's question sound where there is one, else the bell. A new
// sound replaces one still playing, so a burst of requests plays once.
void TfrmVintra::playQuestionSound()
{
    // Requests within a second of the last one are dropped: three requests at 0, 400 and 1200 ms
    // play at 0 and 1200.
    if (lastSound_.isValid() && lastSound_.elapsed() < 1000)
        return;
    lastSound_.start();
    const QString player = QStandardPaths::findExecutable(QStringLiteral("canberra-gtk-play"));
    // Falls back to the bell when the player is not found or fails to start.
    if (!player.isEmpty() && QProcess::startDetached(player, {QStringLiteral("-i"), QStringLiteral("dialog-question")}))
        return;
    QApplication::beep();
}

void TfrmVintra::showAlertServer()
{
    // Made at its first use, in the language applied at start-up.
    if (!alertServer_)
        alertServer_ = new AlertServer(this);
    alertServer_->showAlert();
}

void TfrmVintra::LoadLogo()
{
    QPixmap picture;
    // ProgramFolder is joined without a separator, so it has to end in one; without the picture
    // the logo labels keep what they have.
    if (!picture.load(ProgramFolder + QStringLiteral("index.png")))
        return;
    // Scaled to fit within 130 by 130 keeping its proportions: a 400 by 200 picture becomes 130 by
    // 65.
    logo_ = picture.scaled(130, 130, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ui_.ImgLogo->setPixmap(logo_);
    ui_.ImgVintra2->setPixmap(logo_);
}

// ---------------------------------------------------------------- layout

void TfrmVintra::layoutDocks()
{
    // The docks are placed by hand inside the pages. On the web page the toolbar dock goes at the
    // top, the options panel below it and the indicator memo at the bottom; on the data page the
    // dock goes at the top and edURL at the bottom.
    const int webWidth = ui_.opWeb->width();
    ui_.dpWeb->setGeometry(0, 0, webWidth, ui_.dpWeb->sizeHint().height());
    ui_.pnlBrowsingOptions->setGeometry(0, ui_.dpWeb->height(), webWidth, ui_.pnlBrowsingOptions->height());
    ui_.mmIndic->setGeometry(0, ui_.opWeb->height() - ui_.mmIndic->height(), webWidth, ui_.mmIndic->height());
    ui_.dpData->setGeometry(0, 0, ui_.opData->width(), ui_.dpData->sizeHint().height());
    ui_.edURL->setGeometry(0, ui_.opData->height() - ui_.edURL->sizeHint().height(), ui_.opData->width(), ui_.edURL->sizeHint().height());
}

void TfrmVintra::FormResize()
{
    // Resizes before WB is set are ignored; FormCreate ends with a call here to catch up.
    if (!core_->WB)
        return;
    // Docks first, because their heights feed the layout computed below.
    layoutDocks();
    FormLayoutInput in;
    in.opData = ui_.opData->size();
    in.dpDataHeight = ui_.dpData->height();
    in.edURLHeight = ui_.edURL->height();
    in.opWeb = ui_.opWeb->size();
    in.dpWebHeight = ui_.dpWeb->height();
    in.mmIndicHeight = ui_.mmIndic->height();
    // isHidden rather than isVisible, so the panel counts as shown even while the window itself is
    // not yet visible.
    in.optionsVisible = !ui_.pnlBrowsingOptions->isHidden();
    in.optionsHeight = ui_.pnlBrowsingOptions->height();
    const FormLayoutResult out = ComputeFormLayout(in);
    ui_.lv->setGeometry(out.lv);
    core_->WB->view()->setGeometry(out.WB);
    core_->WBassist->view()->move(out.WBassist);
}

void TfrmVintra::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Floating toolbars were shown before the window: once it is up, each
    // goes back on screen and above it.
    QTimer::singleShot(0, this, [this] {
        BringFloatingToolbarsOnScreen(*ui_.dpWeb);
        BringFloatingToolbarsOnScreen(*ui_.dpData);
    });
    // The question about unsaved rows comes over the window, once it shows.
    if (!restoreOffered_) {
        // showEvent comes at every show, and this flag makes the offer only once.
        restoreOffered_ = true;
        QTimer::singleShot(0, this, &TfrmVintra::offerRestore);
    }
}

void TfrmVintra::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

bool TfrmVintra::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == ui_.opWeb || watched == ui_.opData) && event->type() == QEvent::Resize)
        FormResize();
    else if (watched == ui_.mmIndic->viewport() && event->type() == QEvent::MouseButtonRelease)
        mmIndicClick();
    // The event is always passed on, so the watched widgets still get their resizes and clicks.
    return QMainWindow::eventFilter(watched, event);
}

void TfrmVintra::mmIndicClick() { core_->mmIndicClick(); }

void TfrmVintra::acOpenExecute()
{
    QFileDialog od(this, sOpenTemplateTitle);
    od.setObjectName(QStringLiteral("od"));
    od.setFileMode(QFileDialog::ExistingFile);
    od.setNameFilter(sTemplateFilter);
    ListFilesInLanguage(od);
    // The program's templates and the user's, both at hand.
    const QStringList folders = TemplateFoldersToOpen();
    // TemplateFoldersToOpen always returns at least one folder, which constFirst relies on.
    od.setDirectory(folders.constFirst());
    QList<QUrl> places;
    for (const QString &folder : folders)
        places << QUrl::fromLocalFile(folder);
    places << QUrl::fromLocalFile(QDir::homePath());
    od.setSidebarUrls(places);
    // Cancelling, or accepting with no file chosen, loads nothing.
    if (od.exec() == QDialog::Accepted && !od.selectedFiles().isEmpty())
        core_->loadtemplate(od.selectedFiles().constFirst());
}

void TfrmVintra::acSetWantsEmailExecute()
{
    // The picture index is kept on the action as a dynamic property. The extras subsystem gets it
    // with the checked state and returns the state to show; the index it leaves is stored back and
    // drawn as the icon.
    int picture = ui_.acSetWantsEmail->property("imageIndex").toInt();
    const bool down = core_->extras().acSetWantsEmailExecute(ui_.acSetWantsEmail->isChecked(), picture);
    ui_.acSetWantsEmail->setChecked(down);
    ui_.acSetWantsEmail->setProperty("imageIndex", picture);
    ui_.acSetWantsEmail->setIcon(Pictures::Img32(picture));
}

void TfrmVintra::mnShowOptionsClick()
{
    // Toggles the panel, then lays out again, because the panel's visibility and height feed the
    // browser's geometry.
    ui_.pnlBrowsingOptions->setVisible(ui_.pnlBrowsingOptions->isHidden());
    FormResize();
}

// ---------------------------------------------------------------- toolbars

void TfrmVintra::restoreToolbarLayouts()
{
    QSettings settings = toolbarSettings();
    ui_.dpWeb->restoreState(settings.value(QStringLiteral("navbar/state")).toByteArray());
    ui_.dpData->restoreState(settings.value(QStringLiteral("savebar/state")).toByteArray());
}

void TfrmVintra::saveToolbarLayouts()
{
    QSettings settings = toolbarSettings();
    settings.setValue(QStringLiteral("navbar/state"), ui_.dpWeb->saveState());
    settings.setValue(QStringLiteral("savebar/state"), ui_.dpData->saveState());
}

// ---------------------------------------------------------------- closing

void TfrmVintra::itiCloseItemClick() { close(); }

void TfrmVintra::FormCloseQuery() { core_->acHomeExecute(); }

void TfrmVintra::FormClose()
{
    core_->acHomeExecute();
    try {
        // A shown run badge means a capture is running, and triggering the capture command again
        // stops it.
        if (core_->state.runBadge())
            core_->capture().acCaptureExecute();
        CaptionPrefix += QStringLiteral(" - Application Exit... Please wait!");
        core_->state.setCaption(CaptionPrefix);
        // Lets pending events run, so the exit caption can be painted before the remaining steps.
        QApplication::processEvents();
        core_->state.setCaption(CaptionPrefix);
    } catch (...) {
        // Closing goes on regardless; the window is about to go.
        qWarning("Stopping the capture at closing failed: %s", qPrintable(CaughtFailureText()));
    }
    if (jobListWindow_)
        jobListWindow_->programEnds();
    sayWhatIsKept();
    saveToolbarLayouts();
    WindowSettings::writeGeometry(saveGeometry());
    // The quit is queued, so this close event finishes first.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void TfrmVintra::closeEvent(QCloseEvent *event)
{
    // closing_ makes the shutdown run once; a later close request is only accepted.
    if (!closing_) {
        closing_ = true;
        FormCloseQuery();
        FormClose();
    }
    event->accept();
}

void TfrmVintra::FormDestroy()
{
    // Deleted in reverse order of dependence: the save command uses saveHost_ and the core's grid,
    // and saveHost_ uses the core's state, so the core goes last.
    delete saveCommand_;
    saveCommand_ = nullptr;
    delete saveHost_;
    saveHost_ = nullptr;
    delete core_; // releases the template first
    core_ = nullptr;
}
