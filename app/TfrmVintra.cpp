#include "TfrmVintra.h"

#include "AlertServer.h"
#include "FormLayout.h"
#include "Globals.h"
#include "InstallSettings.h"
#include "MessageTexts.h"
#include "Pictures.h"
#include "SaveDialogHost.h"
#include "SideBar.h"
#include "VintraCore.h"
#include "browser/QuorBrowser.h"
#include "capture/CaptureRun.h"
#include "capture/ExtraDataCollection.h"
#include "export/ExportError.h"
#include "export/SaveCommand.h"
#include "grid/GridModel.h"
#include "grid/GridViewSetup.h"
#include "pages/Bookmark.h"
#include "plugins/TemplateActivation.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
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
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QColor LightYellow(0xFF, 0xFF, 0xE1);

void paintMemo(QWidget *memo, const QColor &text, bool bold, int pointSize = 0)
{
    QPalette p = memo->palette();
    p.setColor(QPalette::Base, LightYellow);
    p.setColor(QPalette::Text, text);
    memo->setPalette(p);
    QFont f = memo->font();
    f.setBold(bold);
    if (pointSize > 0)
        f.setPointSize(pointSize);
    memo->setFont(f);
}

QSettings toolbarSettings() { return QSettings(QStringLiteral("Quorware"), QStringLiteral("Main")); }

// The desktop's question sound where there is one, else the bell. A new
// sound replaces one still playing, so a burst of requests plays once.
void playQuestionSound()
{
    static QElapsedTimer lastPlayed;
    if (lastPlayed.isValid() && lastPlayed.elapsed() < 1000)
        return;
    lastPlayed.start();
    const QString player = QStandardPaths::findExecutable(QStringLiteral("canberra-gtk-play"));
    if (!player.isEmpty() && QProcess::startDetached(player, {QStringLiteral("-i"), QStringLiteral("dialog-question")}))
        return;
    QApplication::beep();
}
}

TfrmVintra::TfrmVintra(const Options &options, QWidget *parent) : QMainWindow(parent), options_(options)
{
    setObjectName(QStringLiteral("frmVintra"));
    resize(1085, 679);
    setAttribute(Qt::WA_AlwaysShowToolTips);

    auto *central = new QWidget(this);
    auto *row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    setCentralWidget(central);

    pg = new QTabWidget(central);
    pg->setObjectName(QStringLiteral("pg"));
    pg->setTabPosition(QTabWidget::West);
    opWeb = new QWidget;
    opWeb->setObjectName(QStringLiteral("opWeb"));
    opData = new QWidget;
    opData->setObjectName(QStringLiteral("opData"));
    pg->addTab(opWeb, Pictures::command(QStringLiteral("web")), QStringLiteral("Web Navigation"));
    pg->addTab(opData, Pictures::command(QStringLiteral("grid")), QStringLiteral("Data Grid"));

    core_ = new VintraCore(opWeb, this);

    buildActions();
    buildSideBar();
    row->addWidget(vpl);
    row->addWidget(pg, 1);
    buildWebPage();
    buildDataPage();
    buildStatusBar();
    bindState();
    saveHost_ = new SaveDialogHost(this, core_->state);
    saveCommand_ = new SaveCommand(*core_->lv, *saveHost_);

    opWeb->installEventFilter(this);
    opData->installEventFilter(this);
    wireOnlineAndPages();
}

TfrmVintra::~TfrmVintra()
{
    FormDestroy();
}

// ---------------------------------------------------------------- building

void TfrmVintra::buildActions()
{
    auto make = [this](const QString &name, const QString &caption, const QIcon &icon = QIcon()) {
        auto *a = new QAction(icon, caption, this);
        a->setObjectName(name);
        return a;
    };
    acOpen = make(QStringLiteral("acOpen"), QStringLiteral("OpenQTPL"), Pictures::command(QStringLiteral("open")));
    acHome = make(QStringLiteral("acHome"), QStringLiteral("Action1"), Pictures::command(QStringLiteral("home")));
    acGoback = make(QStringLiteral("acGoback"), QStringLiteral("Go Back"), Pictures::command(QStringLiteral("back")));
    acForward =
        make(QStringLiteral("acForward"), QStringLiteral("Go Forward"), Pictures::command(QStringLiteral("forward")));
    acRefresh =
        make(QStringLiteral("acRefresh"), QStringLiteral("Refresh"), Pictures::command(QStringLiteral("refresh")));
    acStop = make(QStringLiteral("acStop"), QStringLiteral("Stop"), Pictures::command(QStringLiteral("stop")));
    acCapture =
        make(QStringLiteral("acCapture"), QStringLiteral("Capture"), Pictures::command(QStringLiteral("capture")));
    acSetWantsEmail = make(QStringLiteral("acSetWantsEmail"), QStringLiteral("acSetWantsEmail"),
                           Pictures::Img32(Pictures::EmailOff));
    acSetWantsEmail->setCheckable(true);
    acSetWantsEmail->setProperty("imageIndex", int(Pictures::EmailOff));
    acShowBrowserImages =
        make(QStringLiteral("acShowBrowserImages"), QString(), Pictures::Img32(Pictures::ImagesOn));
    acShowBrowserImages->setProperty("imageIndex", int(Pictures::ImagesOn));
    acBugReport =
        make(QStringLiteral("acBugReport"), QStringLiteral("Bug Report"), Pictures::command(QStringLiteral("bug")));
    acDelete = make(QStringLiteral("acDelete"), QStringLiteral("Delete"), Pictures::command(QStringLiteral("delete")));
    acClearGrid =
        make(QStringLiteral("acClearGrid"), QStringLiteral("acClearGrid"), Pictures::command(QStringLiteral("clear")));
    adDeduplicate = make(QStringLiteral("adDeduplicate"), QStringLiteral("Action1"),
                         Pictures::command(QStringLiteral("duplicates")));
    acSave = make(QStringLiteral("acSave"), QStringLiteral("Save"));
    acSaveExcel = make(QStringLiteral("acSaveExcel"), QStringLiteral("Save as Excel"));

    connect(acHome, &QAction::triggered, this, [this] { core_->acHomeExecute(); });
    connect(acGoback, &QAction::triggered, this, [this] { core_->acGobackExecute(); });
    connect(acForward, &QAction::triggered, this, [this] { core_->acForwardExecute(); });
    connect(acRefresh, &QAction::triggered, this, [this] { core_->acRefreshExecute(); });
    connect(acStop, &QAction::triggered, this, [this] { core_->acStopExecute(); });
    connect(acOpen, &QAction::triggered, this, &TfrmVintra::acOpenExecute);
    connect(acCapture, &QAction::triggered, this, [this] { core_->capture().acCaptureExecute(); });
    connect(acSetWantsEmail, &QAction::triggered, this, &TfrmVintra::acSetWantsEmailExecute);
    connect(acClearGrid, &QAction::triggered, this, [this] { core_->acClearGridExecute(); });
    connect(acDelete, &QAction::triggered, this, &TfrmVintra::acDeleteExecute);
    connect(adDeduplicate, &QAction::triggered, this, [this] { core_->adDeduplicateExecute(); });
    // Started through these, the save command behaves as from the CSV button.
    connect(acSave, &QAction::triggered, this, [this] { acSaveExecute(false); });
    connect(acSaveExcel, &QAction::triggered, this, [this] { acSaveExecute(false); });
}

void TfrmVintra::buildSideBar()
{
    vpl = new SideBar(this);
    vpl->addHeader(QStringLiteral("hiBrowse"), QStringLiteral("My Capture"));
    vpl->addItem(QStringLiteral("fddiStartPage"), QStringLiteral("Open Page..."), {})->parentWidget()->hide();
    vpl->addItem(QStringLiteral("itiCapture"), QStringLiteral("Capture"), Pictures::command(QStringLiteral("capture")));
    itiCaptureBadge = vpl->addBadge(QStringLiteral("itiCapture"), QStringLiteral("itiCaptureBadge"));
    itiCaptureBadge->setText(QStringLiteral("Click to stop!") + QChar(0x00A0));
    itiCaptureBadge->setStyleSheet(QStringLiteral("color: white; background: #D00000; border-radius: 3px;"));
    itiCaptureBadge->hide();

    cbAutoTurn = new QCheckBox(QStringLiteral("Automatic Page Turn"), vpl);
    cbAutoTurn->setObjectName(QStringLiteral("cbAutoTurn"));
    cbAutoTurn->setChecked(true);
    vpl->addWidget(cbAutoTurn, Qt::AlignLeft);
    auto *speedRow = new QWidget(vpl);
    auto *speedLayout = new QHBoxLayout(speedRow);
    speedLayout->setContentsMargins(6, 0, 4, 0);
    spSpeed = new QSpinBox(speedRow);
    spSpeed->setObjectName(QStringLiteral("spSpeed"));
    spSpeed->setRange(0, 60);
    spSpeed->setValue(3);
    spSpeedLabel = new QLabel(QStringLiteral("Speed (seconds)"), speedRow);
    spSpeedLabel->setObjectName(QStringLiteral("spSpeedLabel"));
    spSpeedLabel->setProperty("caption", QString(18, QLatin1Char(' ')) + QStringLiteral("Speed (seconds)"));
    speedLayout->addWidget(spSpeed);
    speedLayout->addWidget(spSpeedLabel, 1);
    spSpeedLabel->setTextFormat(Qt::PlainText);
    vpl->addWidget(speedRow, Qt::AlignLeft);

    vpl->addHeader(QStringLiteral("hiAccount"), QStringLiteral("My Account"));
    vpl->addItem(QStringLiteral("itiSaveGrid"), QStringLiteral("My Grid"), Pictures::command(QStringLiteral("grid")));
    indicGrid = vpl->addBadge(QStringLiteral("itiSaveGrid"), QStringLiteral("indicGrid"));
    indicGrid->setMinimumWidth(28);

    vpl->addHeader(QStringLiteral("hiFeedback"), QStringLiteral("Exit"));
    auto *feedback = vpl->addItem(QStringLiteral("fddiFeedback"), QStringLiteral("Send Bug Report"), {});
    feedback->parentWidget()->hide();
    for (const auto &[name, caption] : {std::pair{QStringLiteral("itiBug"), QStringLiteral("Send Bug Report")},
                                        std::pair{QStringLiteral("itiEnquiries"), QStringLiteral("Other enquiries")},
                                        std::pair{QStringLiteral("itiWebsite"), QStringLiteral("Visit our Web Site")}})
        vpl->addItem(name, caption, {})->parentWidget()->hide();
    vpl->item(QStringLiteral("itiWebsite"))->setToolTip(DefaultMakerSite);
    vpl->addItem(QStringLiteral("siExit"), QStringLiteral("Exit"), {})->parentWidget()->hide();
    vpl->addItem(QStringLiteral("itiClose"), QStringLiteral("Close Application"),
                 Pictures::command(QStringLiteral("close")));

    vpl->addSpacing(8);
    ImgWait2 = new WaitBar(vpl);
    vpl->addWidget(ImgWait2);
    ImgLogo = new QLabel(vpl);
    ImgLogo->setObjectName(QStringLiteral("ImgLogo"));
    ImgLogo->setFixedSize(130, 130);
    ImgLogo->setAlignment(Qt::AlignCenter);
    logo_ = Pictures::DefaultLogo();
    ImgLogo->setPixmap(logo_);
    vpl->addWidget(ImgLogo);

    btnupdateprog = new QToolButton(vpl);
    btnupdateprog->setObjectName(QStringLiteral("btnupdateprog"));
    btnupdateprog->setText(QStringLiteral("Upgrade software?"));
    btnupdateprog->hide();
    vpl->addWidget(btnupdateprog);
    btnUpdateplugin = new QToolButton(vpl);
    btnUpdateplugin->setObjectName(QStringLiteral("btnUpdateplugin"));
    btnUpdateplugin->setText(QStringLiteral("Update this plugin?"));
    btnUpdateplugin->hide();
    vpl->addWidget(btnUpdateplugin);

    mmControl = new QPlainTextEdit(vpl);
    mmControl->setObjectName(QStringLiteral("mmControl"));
    mmControl->setReadOnly(true);
    mmControl->setFixedSize(130, 150);
    mmControl->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmControl->setPlainText(QStringLiteral("EXTRA DATA..."));
    paintMemo(mmControl, QColor(0x00, 0x80, 0x00), true, 7);
    vpl->addWidget(mmControl);
    vpl->addStretch();

    connect(vpl, &SideBar::itemClicked, this, [this](const QString &name) {
        if (name == QLatin1String("itiClose"))
            itiCloseItemClick();
        else if (name == QLatin1String("itiCapture"))
            core_->capture().itiCaptureItemClick();
        else if (name == QLatin1String("itiSaveGrid"))
            core_->state.showPage(FormState::DataPage);
    });
}

QToolButton *TfrmVintra::toolButton(QToolBar *bar, const QString &name, QAction *action, const QString &hint)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(name);
    button->setDefaultAction(action);
    button->setToolTip(hint);
    if (action)
        action->setToolTip(hint);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->addWidget(button);
    return button;
}

void TfrmVintra::buildWebPage()
{
    dpWeb = new QMainWindow(opWeb);
    dpWeb->setWindowFlags(Qt::Widget); // a main window is a top-level window unless told otherwise
    dpWeb->setObjectName(QStringLiteral("dpWeb"));
    auto *dockFiller = new QWidget(dpWeb);
    dockFiller->setFixedHeight(0);
    dpWeb->setCentralWidget(dockFiller);

    auto *tbOpen = new QToolBar(QStringLiteral("Open"), dpWeb);
    tbOpen->setObjectName(QStringLiteral("tbOpen"));
    mnPopHome = new QMenu(this);
    mnPopHome->setObjectName(QStringLiteral("mnPopHome"));
    auto *home = mnPopHome->addAction(QStringLiteral("Home - Vintra"));
    home->setObjectName(QStringLiteral("mnHomeVintra"));
    connect(home, &QAction::triggered, this, [this] { core_->acHomeExecute(); });
    mnPlugInHome = mnPopHome->addAction(QStringLiteral("PlugIn - Home"));
    mnPlugInHome->setObjectName(QStringLiteral("mnPlugInHome"));
    connect(mnPlugInHome, &QAction::triggered, this, [this] { core_->templates().mnPlugInHomeClick(); });
    mnPopHome->addSeparator();
    auto *identity = mnPopHome->addMenu(QStringLiteral("Pass off as new browser..."));
    identity->setObjectName(QStringLiteral("mnPassOff"));
    for (const char *name : {"Chrome1", "Firefox30XP1", "KonquerorLinux1", "Mozilla1", "Safari1"})
        identity->addAction(QString())->setObjectName(QLatin1String(name));
    const QStringList identityCaptions = {QStringLiteral("Chrome XP"), QStringLiteral("Firefox 3.0 XP"),
                                          QStringLiteral("Konqueror Linux"), QStringLiteral("Mozilla 5 Linux"),
                                          QStringLiteral("Safari 85 Mac")};
    for (int i = 0; i < identityCaptions.size(); ++i)
        identity->actions().at(i)->setText(identityCaptions.at(i));

    auto *mnBtnHome = toolButton(tbOpen, QStringLiteral("mnBtnHome"), acHome, QString());
    mnBtnHome->setMenu(mnPopHome);
    mnBtnHome->setPopupMode(QToolButton::MenuButtonPopup);
    mnBtnHome->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    acHome->setIconText(QStringLiteral("Home"));
    toolButton(tbOpen, QStringLiteral("tbbOpen"), acOpen, QStringLiteral("Open extraction template"));
    mnFavoritePage = new QMenu(this);
    mnFavoritePage->setObjectName(QStringLiteral("mnFavoritePage"));
    mnPopFavoritePage = mnFavoritePage->addAction(QStringLiteral("Favorite Page"));
    mnPopFavoritePage->setObjectName(QStringLiteral("mnPopFavoritePage"));
    mnFavoritePage->addAction(QStringLiteral("Show/Hide QuorList Windowlet"))
        ->setObjectName(QStringLiteral("ShowHideQuorListWindowlet1"));
    auto *bookmark = new QAction(Pictures::command(QStringLiteral("bookmark")), QStringLiteral("Bookmark"), this);
    bookmark->setObjectName(QStringLiteral("acBookmark"));
    auto *btnFavorite = toolButton(tbOpen, QStringLiteral("btnFavorite"), bookmark, QString());
    btnFavorite->setMenu(mnFavoritePage);
    btnFavorite->setPopupMode(QToolButton::MenuButtonPopup);
    btnFavorite->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    auto *tbPage = new QToolBar(QStringLiteral("Current Page"), dpWeb);
    tbPage->setObjectName(QStringLiteral("tbCurrentPage"));
    toolButton(tbPage, QStringLiteral("tbbStop"), acStop, QStringLiteral("Stop loading page"));
    toolButton(tbPage, QStringLiteral("tbbRefresh"), acRefresh, QStringLiteral("Refresh page"));

    auto *tbNavigate = new QToolBar(QStringLiteral("Navigate"), dpWeb);
    tbNavigate->setObjectName(QStringLiteral("tbNavigate"));
    toolButton(tbNavigate, QStringLiteral("tbbBack"), acGoback, QStringLiteral("Go back"));
    toolButton(tbNavigate, QStringLiteral("tbbForward"), acForward, QStringLiteral("Go forward"));

    auto *tbData = new QToolBar(QStringLiteral("Data"), dpWeb);
    tbData->setObjectName(QStringLiteral("tbData"));
    mnPopAllOptions = new QMenu(this);
    mnPopAllOptions->setObjectName(QStringLiteral("mnPopAllOptions"));
    auto *showOptions = mnPopAllOptions->addAction(QStringLiteral("Show Browsing Options ON/OFF"));
    showOptions->setObjectName(QStringLiteral("mnShowOptions"));
    connect(showOptions, &QAction::triggered, this, &TfrmVintra::mnShowOptionsClick);
    auto *tbbNoImg = toolButton(tbData, QStringLiteral("tbbNoImg"), acShowBrowserImages, QString());
    tbbNoImg->setMenu(mnPopAllOptions);
    tbbNoImg->setPopupMode(QToolButton::MenuButtonPopup);
    toolButton(tbData, QStringLiteral("tbbArobase"), acSetWantsEmail, QStringLiteral("Collect email and other data"));
    auto *tbbCapture = toolButton(tbData, QStringLiteral("tbbCapture"), acCapture, QStringLiteral("Capture"));
    tbbCapture->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolButton(tbData, QStringLiteral("tbbBug"), acBugReport, QStringLiteral("Report a bug"))->hide();
    tbData->actions().last()->setVisible(false);

    for (QToolBar *bar : {tbOpen, tbPage, tbNavigate, tbData}) {
        bar->setIconSize(QSize(24, 24));
        dpWeb->addToolBar(Qt::TopToolBarArea, bar);
    }
    dpWeb->show();

    pnlBrowsingOptions = new QGroupBox(opWeb);
    pnlBrowsingOptions->setObjectName(QStringLiteral("pnlBrowsingOptions"));
    pnlBrowsingOptions->setFixedHeight(44);
    pnlBrowsingOptions->hide();
    auto *options = new QHBoxLayout(pnlBrowsingOptions);
    options->setContentsMargins(8, 2, 8, 2);
    auto *cgCaption = new QLabel(QStringLiteral("Browser Options"), pnlBrowsingOptions);
    cgCaption->setObjectName(QStringLiteral("cgBrowserOptions"));
    options->addWidget(cgCaption);
    for (const QString &caption : {QStringLiteral("Load images (Y/N)"), QStringLiteral("Load sounds (Y/N)"),
                                   QStringLiteral("Load videos (Y/N)"), QStringLiteral("Activate JavaScript (Y/N)"),
                                   QStringLiteral("Show warnings (Y/N)")}) {
        auto *box = new QCheckBox(caption, pnlBrowsingOptions);
        cgBrowserOptions << box;
        options->addWidget(box, 1);
    }

    ImgVintra2 = new QLabel(opWeb);
    ImgVintra2->setObjectName(QStringLiteral("ImgVintra2"));
    ImgVintra2->setPixmap(logo_);
    ImgVintra2->hide();

    mmIndic = new QPlainTextEdit(opWeb);
    mmIndic->setObjectName(QStringLiteral("mmIndic"));
    mmIndic->setReadOnly(true);
    mmIndic->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmIndic->setFixedHeight(64);
    mmIndic->setContextMenuPolicy(Qt::PreventContextMenu);
    mmIndic->setPlainText(core_->state.indicator());
    paintMemo(mmIndic, QColor(0x00, 0x80, 0x00), true);
    mmIndic->viewport()->installEventFilter(this);
}

void TfrmVintra::buildDataPage()
{
    dpData = new QMainWindow(opData);
    dpData->setWindowFlags(Qt::Widget);
    dpData->setObjectName(QStringLiteral("dpData"));
    auto *dockFiller = new QWidget(dpData);
    dockFiller->setFixedHeight(0);
    dpData->setCentralWidget(dockFiller);

    tbSave = new QToolBar(QStringLiteral("Save as..."), dpData);
    tbSave->setObjectName(QStringLiteral("tbSave"));
    auto *saveXls = new QAction(Pictures::command(QStringLiteral("excel")), QStringLiteral("Excel"), this);
    connect(saveXls, &QAction::triggered, this, [this] { acSaveExecute(true); });
    auto *tbbSaveXLS = toolButton(tbSave, QStringLiteral("tbbSaveXLS"), saveXls, QStringLiteral("Save as Excel"));
    tbbSaveXLS->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *saveCsv = new QAction(Pictures::command(QStringLiteral("csv")), QStringLiteral("CSV"), this);
    connect(saveCsv, &QAction::triggered, this, [this] { acSaveExecute(false); });
    auto *tbbcsv = toolButton(tbSave, QStringLiteral("tbbcsv"), saveCsv, QString());
    tbbcsv->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    PopCSV = new QMenu(this);
    PopCSV->setObjectName(QStringLiteral("PopCSV"));
    auto *separators = new QActionGroup(this);
    mnComma = PopCSV->addAction(QStringLiteral("Comma (\",\")"));
    mnSemicolon = PopCSV->addAction(QStringLiteral("Semi-colon (\";\")"));
    mnTab = PopCSV->addAction(QStringLiteral("Tab (\"     \")"));
    for (QAction *a : {mnComma, mnSemicolon, mnTab}) {
        a->setCheckable(true);
        separators->addAction(a);
    }
    mnComma->setObjectName(QStringLiteral("mnComma"));
    mnSemicolon->setObjectName(QStringLiteral("mnSemicolon"));
    mnTab->setObjectName(QStringLiteral("mnTab"));
    mnComma->setChecked(true);
    tbbcsv->setMenu(PopCSV);
    tbbcsv->setPopupMode(QToolButton::MenuButtonPopup);
    tbbcsv->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tbbcsv, &QWidget::customContextMenuRequested, this,
            [this, tbbcsv](const QPoint &at) { PopCSV->popup(tbbcsv->mapToGlobal(at)); });

    tbDelete = new QToolBar(QStringLiteral("Delete"), dpData);
    tbDelete->setObjectName(QStringLiteral("tbDelete"));
    toolButton(tbDelete, QStringLiteral("tbbClear"), acClearGrid, QStringLiteral("Clear grid"));
    toolButton(tbDelete, QStringLiteral("tbbDelete"), acDelete, QStringLiteral("delete selected data row(s)"));
    toolButton(tbDelete, QStringLiteral("tbbDuplicates"), adDeduplicate, QStringLiteral("Delete duplicates"));

    tbUpdate = new QToolBar(QStringLiteral("Upgrade"), dpData);
    tbUpdate->setObjectName(QStringLiteral("tbUpdate"));
    auto *upgrade = new QAction(Pictures::command(QStringLiteral("upgrade")), QStringLiteral("Upgrade?"), this);
    auto *btnUpgrade = toolButton(tbUpdate, QStringLiteral("btnUpgrade"), upgrade, QStringLiteral("Upgrade?"));
    btnUpgrade->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *bug = new QAction(Pictures::command(QStringLiteral("bug")), QString(), this);
    toolButton(tbUpdate, QStringLiteral("AdvGlowButton1"), bug, QStringLiteral("Report a bug"));

    for (QToolBar *bar : {tbSave, tbDelete, tbUpdate}) {
        bar->setIconSize(QSize(24, 24));
        dpData->addToolBar(Qt::TopToolBarArea, bar);
    }
    dpData->show();

    lv = new QTableView(opData);
    lv->setObjectName(QStringLiteral("lv"));
    SetUpGridView(*lv, *core_->lv);
    lv->setAlternatingRowColors(true);

    edURL = new QLineEdit(opData);
    edURL->setObjectName(QStringLiteral("edURL"));
    edURL->setReadOnly(true);
    edURL->setEnabled(false);
    edURL->setText(core_->state.statusLine());
    QPalette p = edURL->palette();
    p.setColor(QPalette::Disabled, QPalette::Base, LightYellow);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x30, 0x30, 0x30));
    edURL->setPalette(p);
}

void TfrmVintra::buildStatusBar()
{
    auto *osb = statusBar();
    osb->setObjectName(QStringLiteral("osb"));
    osb->setFixedHeight(22);
    osb->setSizeGripEnabled(false);
    osbPanel0 = new QStackedWidget(osb);
    osbPanel0->setFixedWidth(175);
    osbProgress = new QProgressBar(osbPanel0);
    osbProgress->setRange(0, 100);
    osbProgress->setValue(0);
    osbProgress->setTextVisible(true);
    osbPanels[0] = new QLabel(osbPanel0);
    osbPanels[0]->setAlignment(Qt::AlignCenter);
    osbPanels[0]->setTextFormat(Qt::RichText);
    osbPanel0->addWidget(osbProgress);
    osbPanel0->addWidget(osbPanels[0]);
    osb->addWidget(osbPanel0);
    const int widths[] = {0, 100, 200, 50};
    for (int i = 1; i < 4; ++i) {
        osbPanels[i] = new QLabel(osb);
        osbPanels[i]->setObjectName(QStringLiteral("osbPanel%1").arg(i));
        osbPanels[i]->setFrameShape(QFrame::StyledPanel);
        if (i < 3) {
            osbPanels[i]->setFixedWidth(widths[i]);
            osbPanels[i]->setAlignment(Qt::AlignCenter);
            osb->addWidget(osbPanels[i]);
        } else {
            osbPanels[i]->setMinimumWidth(widths[i]);
            osbPanels[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            osb->addWidget(osbPanels[i], 1);
        }
    }
    osbPanels[2]->setText(core_->state.statusPanel(2));
}

void TfrmVintra::bindState()
{
    FormState &s = core_->state;
    connect(&s, &FormState::captionChanged, this, &QWidget::setWindowTitle);
    connect(&s, &FormState::statusPanelChanged, this, [this](int index, const QString &text) {
        osbPanels[index]->setText(text);
        if (index == 0)
            osbPanel0->setCurrentIndex(1);
    });
    connect(&s, &FormState::statusProgressChanged, this, [this](int progress, int maximum) {
        osbPanel0->setCurrentIndex(0);
        osbProgress->setMaximum(maximum);
        osbProgress->setValue(progress);
    });
    connect(&s, &FormState::indicatorChanged, mmIndic, &QPlainTextEdit::setPlainText);
    connect(&s, &FormState::statusLineChanged, edURL, &QLineEdit::setText);
    connect(&s, &FormState::controlMemoChanged, mmControl, &QPlainTextEdit::setPlainText);
    connect(&s, &FormState::runBadgeChanged, itiCaptureBadge, &QWidget::setVisible);
    connect(&s, &FormState::waitAnimationChanged, ImgWait2, &WaitBar::setAnimated);
    connect(&s, &FormState::thumbnailChanged, this, [this](const QImage &image) {
        ImgLogo->setPixmap(image.isNull() ? ImgVintra2->pixmap() : QPixmap::fromImage(image));
    });
    connect(&s, &FormState::lineCountChanged, this, [this](qint64 rows) {
        indicGrid->setText(QString::number(rows));
        indicGrid->setStyleSheet(rows == 0 ? QStringLiteral("color: white; background: #D00000; border-radius: 3px;")
                                           : QStringLiteral("color: white; background: #2E8B57; border-radius: 3px;"));
    });
    connect(&s, &FormState::pageChanged, pg, &QTabWidget::setCurrentIndex);
    connect(pg, &QTabWidget::currentChanged, &s, [&s](int page) {
        if (s.page() != page)
            s.showPage(page);
    });
    connect(cbAutoTurn, &QCheckBox::toggled, &s, &FormState::setAutoTurn);
    connect(&s, &FormState::autoTurnChanged, cbAutoTurn, &QCheckBox::setChecked);
    connect(spSpeed, &QSpinBox::valueChanged, &s, &FormState::setSpeedSeconds);
    connect(&s, &FormState::speedSecondsChanged, spSpeed, &QSpinBox::setValue);
    connect(&s, &FormState::pluginHomeChanged, this, [this](const QString &hint, const QString &caption) {
        mnPlugInHome->setToolTip(hint);
        mnPlugInHome->setText(caption);
    });
    connect(&s, &FormState::updateButtonsChanged, this, [this, &s] {
        btnUpdateplugin->setVisible(s.updatePluginVisible());
        btnUpdateplugin->setToolTip(s.updatePluginHint());
        btnUpdateplugin->setText(s.updatePluginCaption());
        btnupdateprog->setVisible(s.updateProgVisible());
        btnupdateprog->setToolTip(s.updateProgHint());
    });
    connect(&s, &FormState::messageRequested, this,
            [this](const QString &text) { QMessageBox::information(this, QApplication::applicationName(), text); });
    connect(&s, &FormState::soundRequested, this, [] { playQuestionSound(); });
    alertServer = new AlertServer(this);
    connect(&s, &FormState::alertRequested, alertServer, &AlertServer::showAlert);
}

// ---------------------------------------------------------------- start-up

void TfrmVintra::FormCreate()
{
    VintraCore &c = *core_;
    c.setProgramFolder(options_.programFolder); // the browser-type request needs the maker's site
    c.createBrowsers();
    c.sendBrowserTypeRequest();
    // The home page follows at once and would cancel the request before the
    // engine sent it: let the site answer, but not hold up the start.
    if (!WaitForBrowser(*c.WB, READYSTATE_COMPLETE, QDeadlineTimer(2000)))
        c.WB->Stop();
    c.attachBrowserHandlers();
    // The assistant stays out of sight; the working browser hides behind WB.
    c.wb2->view()->setGeometry(573, 296, 300, 150);
    c.wb2->view()->lower();
    c.WBassist->view()->move(-2500, -1500);
    c.WBassist->view()->resize(1024, 768);
    for (TQuorBrowser *b : {c.WB, c.wb2, c.WBassist})
        b->view()->show();
    // The views came last; the docks of the page go back on top of them.
    for (QWidget *w : {static_cast<QWidget *>(dpWeb), static_cast<QWidget *>(pnlBrowsingOptions), static_cast<QWidget *>(mmIndic)})
        w->raise();

    c.setProgramFolder(options_.programFolder);
    c.wb2->Navigate(QStringLiteral("about:blank"));
    c.WBassist->Navigate(QStringLiteral("about:blank"));

    c.readCaptionPrefix();
    try {
        ApplyLanguageFile(LanguageFilePath(ProgramFolder, ReadLingo()), *this);
    } catch (...) {
        // A broken language file leaves the built-in texts; start-up goes on.
    }
    c.updatecount();
    LoadLogo();

    c.setProgramFolder(options_.programFolder);
    c.acHomeExecute();
    c.state.showPage(FormState::WebPage);
    setWindowState(windowState() | Qt::WindowMaximized);

    const QString templatePath = options_.arguments.value(0);
    if (!templatePath.isEmpty()) {
        try {
            c.loadtemplate(templatePath);
        } catch (...) {
            c.state.showMessage(QStringLiteral("Can't load file ") + templatePath);
        }
    }
    c.Timer.start();
    bookmark_->ReadFavoritePage();

    restoreToolbarLayouts();
    if (dpData->toolBarArea(tbUpdate) != Qt::TopToolBarArea || dpData->toolBarBreak(tbUpdate))
        dpData->insertToolBar(tbSave, tbUpdate);
    update();
    c.state.setControlMemo(QStringLiteral("EXTRA DATA..."));
    saveCommand_->SeeIfExcelIsInstalled();
    FormResize();
}

void TfrmVintra::LoadLogo()
{
    QPixmap picture;
    if (!picture.load(ProgramFolder + QStringLiteral("index.png")))
        return;
    logo_ = picture.scaled(130, 130, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ImgLogo->setPixmap(logo_);
    ImgVintra2->setPixmap(logo_);
}

// ---------------------------------------------------------------- layout

void TfrmVintra::layoutDocks()
{
    const int webWidth = opWeb->width();
    dpWeb->setGeometry(0, 0, webWidth, dpWeb->sizeHint().height());
    pnlBrowsingOptions->setGeometry(0, dpWeb->height(), webWidth, pnlBrowsingOptions->height());
    mmIndic->setGeometry(0, opWeb->height() - mmIndic->height(), webWidth, mmIndic->height());
    dpData->setGeometry(0, 0, opData->width(), dpData->sizeHint().height());
    edURL->setGeometry(0, opData->height() - edURL->sizeHint().height(), opData->width(), edURL->sizeHint().height());
}

void TfrmVintra::FormResize()
{
    if (!core_->WB)
        return;
    layoutDocks();
    FormLayoutInput in;
    in.opData = opData->size();
    in.dpDataHeight = dpData->height();
    in.edURLHeight = edURL->height();
    in.opWeb = opWeb->size();
    in.dpWebHeight = dpWeb->height();
    in.mmIndicHeight = mmIndic->height();
    in.optionsVisible = !pnlBrowsingOptions->isHidden();
    in.optionsHeight = pnlBrowsingOptions->height();
    const FormLayoutResult out = ComputeFormLayout(in);
    lv->setGeometry(out.lv);
    core_->WB->view()->setGeometry(out.WB);
    core_->WBassist->view()->move(out.WBassist);
}

void TfrmVintra::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

bool TfrmVintra::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == opWeb || watched == opData) && event->type() == QEvent::Resize)
        FormResize();
    else if (watched == mmIndic->viewport() && event->type() == QEvent::MouseButtonRelease)
        mmIndicClick();
    return QMainWindow::eventFilter(watched, event);
}

void TfrmVintra::mmIndicClick() { core_->mmIndicClick(); }

void TfrmVintra::acOpenExecute()
{
    QFileDialog od(this, QStringLiteral("Open extraction template"));
    od.setObjectName(QStringLiteral("od"));
    od.setFileMode(QFileDialog::ExistingFile);
    od.setNameFilter(QStringLiteral("QuorPage Library (*.qtp*)"));
    od.setDirectory(ProgramFolder + QStringLiteral("templates"));
    if (od.exec() == QDialog::Accepted && !od.selectedFiles().isEmpty())
        core_->loadtemplate(od.selectedFiles().constFirst());
}

void TfrmVintra::acSetWantsEmailExecute()
{
    int picture = acSetWantsEmail->property("imageIndex").toInt();
    const bool down = core_->extras().acSetWantsEmailExecute(acSetWantsEmail->isChecked(), picture);
    acSetWantsEmail->setChecked(down);
    acSetWantsEmail->setProperty("imageIndex", picture);
    acSetWantsEmail->setIcon(Pictures::Img32(picture));
}

void TfrmVintra::acDeleteExecute()
{
    QList<int> rows;
    for (const QModelIndex &index : lv->selectionModel()->selectedRows())
        rows << index.row();
    core_->acDeleteExecute(rows);
}

void TfrmVintra::acSaveExecute(bool fromExcelButton)
{
    const CsvSeparator separator = mnTab->isChecked()         ? CsvSeparator::Tab
                                   : mnSemicolon->isChecked() ? CsvSeparator::Semicolon
                                                              : CsvSeparator::Comma;
    try {
        saveCommand_->acSaveExecute(fromExcelButton ? SaveSender::ExcelButton : SaveSender::CsvButton, separator);
    } catch (const ExportError &e) {
        QMessageBox::critical(this, QApplication::applicationName(), e.text());
    }
}

void TfrmVintra::mnShowOptionsClick()
{
    pnlBrowsingOptions->setVisible(pnlBrowsingOptions->isHidden());
    FormResize();
}

// ---------------------------------------------------------------- language file

void TfrmVintra::setHint(const QString &control, const QString &text)
{
    if (auto *button = findChild<QToolButton *>(control)) {
        if (button->defaultAction())
            button->defaultAction()->setToolTip(text);
        button->setToolTip(text);
    }
}

void TfrmVintra::setCaption(const QString &control, const QString &text)
{
    if (control == QLatin1String("opWeb"))
        pg->setTabText(0, text);
    else if (control == QLatin1String("opData"))
        pg->setTabText(1, text);
    else if (control == QLatin1String("mmIndic"))
        core_->state.setIndicator(text);
    else if (control == QLatin1String("spSpeed")) {
        // The caption's leading blanks made room for the spin edit drawn over
        // it; here the spin edit stands beside the label instead.
        spSpeedLabel->setProperty("caption", text);
        spSpeedLabel->setText(text.trimmed());
    }
    else if (control == QLatin1String("cbAutoTurn"))
        cbAutoTurn->setText(text);
    else if (QLabel *header = vpl->header(control))
        header->setText(text);
    else if (QToolButton *item = vpl->item(control))
        item->setText(text);
}

void TfrmVintra::setHeaderColours(const QString &header, const QColor &caption, const QColor &headerColour)
{
    vpl->setHeaderColours(header, caption, headerColour);
}

// ---------------------------------------------------------------- toolbars

void TfrmVintra::restoreToolbarLayouts()
{
    QSettings settings = toolbarSettings();
    dpWeb->restoreState(settings.value(QStringLiteral("navbar/state")).toByteArray());
    dpData->restoreState(settings.value(QStringLiteral("savebar/state")).toByteArray());
}

void TfrmVintra::saveToolbarLayouts()
{
    QSettings settings = toolbarSettings();
    settings.setValue(QStringLiteral("navbar/state"), dpWeb->saveState());
    settings.setValue(QStringLiteral("savebar/state"), dpData->saveState());
}

// ---------------------------------------------------------------- closing

void TfrmVintra::itiCloseItemClick() { close(); }

void TfrmVintra::FormCloseQuery() { core_->acHomeExecute(); }

void TfrmVintra::FormClose()
{
    core_->acHomeExecute();
    try {
        if (core_->state.runBadge())
            core_->capture().acCaptureExecute();
        CaptionPrefix += QStringLiteral(" - Application Exit... Please wait!");
        core_->state.setCaption(CaptionPrefix);
        QApplication::processEvents();
        core_->state.setCaption(CaptionPrefix);
    } catch (...) {
    }
    saveToolbarLayouts();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void TfrmVintra::closeEvent(QCloseEvent *event)
{
    if (!closing_) {
        closing_ = true;
        FormCloseQuery();
        FormClose();
    }
    event->accept();
}

void TfrmVintra::FormDestroy()
{
    delete saveCommand_;
    saveCommand_ = nullptr;
    delete saveHost_;
    saveHost_ = nullptr;
    if (core_)
        core_->releaseTemplate();
    delete core_;
    core_ = nullptr;
}
