/*
 * Builds the main window's widgets in code, parenting each to the window or to a container so Qt
 * owns and deletes them, and stores them in MainWindowUi's fields under their object names.
 * setupUi creates the actions first, because the side bar and the toolbars hand those actions to
 * their buttons. It then fills the two tab pages and the status bar. Each page hosts its toolbars
 * in an embedded QMainWindow whose central widget has zero height. The file also provides
 * PaintMemo, which gives a memo its light yellow look, and IndicatorShown, which keeps
 * tab-separated fields in order on right-to-left lines.
 */
#include "MainWindowUi.h"

#include "CommandIcons.h"
#include "FormState.h"
#include "SideBar.h"
#include "browser/Pictures.h"
#include "installation/InstallSettings.h"
#include "texts/MessageTexts.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

namespace {
// Background colour for the memos and for the disabled address field on the data page.
const QColor LightYellow(0xFF, 0xFF, 0xE1);
}

// Changes only Base and Text in the widget's own palette, so the other roles keep whatever the
// style gave them.
void PaintMemo(QWidget *memo, const QColor &text, bool bold, int pointSize)
{
    QPalette p = memo->palette();
    p.setColor(QPalette::Base, LightYellow);
    p.setColor(QPalette::Text, text);
    memo->setPalette(p);
    QFont f = memo->font();
    f.setBold(bold);
    // A pointSize of 0 or less, the header's default, keeps the widget's current font size and
    // changes only the weight.
    if (pointSize > 0)
        f.setPointSize(pointSize);
    memo->setFont(f);
}

void MainWindowUi::setupUi(QMainWindow *mainWindow)
{
    window = mainWindow;
    window->setObjectName(QStringLiteral("frmVintra"));
    window->resize(1085, 679);
    // Tooltips appear even while the window is inactive.
    window->setAttribute(Qt::WA_AlwaysShowToolTips);

    auto *central = new QWidget(window);
    auto *row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    window->setCentralWidget(central);

    // The tabs sit on the left edge, so the two pages stack beside the side bar.
    pg = new QTabWidget(central);
    pg->setObjectName(QStringLiteral("pg"));
    pg->setTabPosition(QTabWidget::West);
    // Both pages are created without a parent; addTab reparents them into the tab widget, which
    // then owns them.
    opWeb = new QWidget;
    opWeb->setObjectName(QStringLiteral("opWeb"));
    opData = new QWidget;
    opData->setObjectName(QStringLiteral("opData"));
    pg->addTab(opWeb, CommandIcon(QStringLiteral("web")), QStringLiteral("Web Navigation"));
    pg->addTab(opData, CommandIcon(QStringLiteral("grid")), QStringLiteral("Data Grid"));

    // Must run before buildSideBar and buildWebPage, because toolButton hands acHome, acCapture
    // and the other actions to buttons there. Until then those fields are still null.
    buildActions();
    buildSideBar();
    row->addWidget(vpl);
    // Stretch factor 1 gives all extra width to the tab widget, so the side bar stays at its own
    // size.
    row->addWidget(pg, 1);
    buildWebPage();
    buildDataPage();
    buildStatusBar();
}

void MainWindowUi::buildActions()
{
    // Every action is parented to the window, which owns it. The icon defaults to an empty QIcon
    // for acSave and acSaveExcel.
    auto make = [this](const QString &name, const QString &caption, const QIcon &icon = QIcon()) {
        auto *a = new QAction(icon, caption, window);
        a->setObjectName(name);
        return a;
    };
    acOpen = make(QStringLiteral("acOpen"), QStringLiteral("OpenQTPL"), CommandIcon(QStringLiteral("open")));
    acHome = make(QStringLiteral("acHome"), QStringLiteral("Action1"), CommandIcon(QStringLiteral("home")));
    acGoback = make(QStringLiteral("acGoback"), QStringLiteral("Go Back"), CommandIcon(QStringLiteral("back")));
    acForward =
        make(QStringLiteral("acForward"), QStringLiteral("Go Forward"), CommandIcon(QStringLiteral("forward")));
    acRefresh =
        make(QStringLiteral("acRefresh"), QStringLiteral("Refresh"), CommandIcon(QStringLiteral("refresh")));
    acStop = make(QStringLiteral("acStop"), QStringLiteral("Stop"), CommandIcon(QStringLiteral("stop")));
    acCapture =
        make(QStringLiteral("acCapture"), QStringLiteral("Capture"), CommandIcon(QStringLiteral("capture")));
    acSetWantsEmail = make(QStringLiteral("acSetWantsEmail"), QStringLiteral("acSetWantsEmail"),
                           Pictures::Img32(Pictures::EmailOff));
    // The checkbox state of this action starts off, matching the EmailOff picture it shows.
    acSetWantsEmail->setCheckable(true);
    // The index of the Pictures image shown is stored as a dynamic property next to the icon,
    // because the QIcon cannot report which picture it came from.
    acSetWantsEmail->setProperty("imageIndex", int(Pictures::EmailOff));
    // No caption, so a button built from it shows only the picture.
    acShowBrowserImages =
        make(QStringLiteral("acShowBrowserImages"), QString(), Pictures::Img32(Pictures::ImagesOn));
    acShowBrowserImages->setProperty("imageIndex", int(Pictures::ImagesOn));
    acBugReport =
        make(QStringLiteral("acBugReport"), QStringLiteral("Bug Report"), CommandIcon(QStringLiteral("bug")));
    acDelete = make(QStringLiteral("acDelete"), QStringLiteral("Delete"), CommandIcon(QStringLiteral("delete")));
    acClearGrid =
        make(QStringLiteral("acClearGrid"), QStringLiteral("acClearGrid"), CommandIcon(QStringLiteral("clear")));
    adDeduplicate = make(QStringLiteral("adDeduplicate"), QStringLiteral("Action1"),
                         CommandIcon(QStringLiteral("duplicates")));
    acSave = make(QStringLiteral("acSave"), QStringLiteral("Save"));
    acSaveExcel = make(QStringLiteral("acSaveExcel"), QStringLiteral("Save as Excel"));
}

void MainWindowUi::buildSideBar()
{
    vpl = new SideBar(window);
    vpl->addHeader(QStringLiteral("hiBrowse"), QStringLiteral("My Capture"));
    // The item is created so that it exists under its name, and its container is hidden at once.
    // The same is done for the later hidden items.
    vpl->addItem(QStringLiteral("fddiStartPage"), QStringLiteral("Open Page..."), {})->parentWidget()->hide();
    vpl->addItem(QStringLiteral("itiCapture"), QStringLiteral("Capture"), CommandIcon(QStringLiteral("capture")));
    itiCaptureBadge = vpl->addBadge(QStringLiteral("itiCapture"), QStringLiteral("itiCaptureBadge"));
    itiCaptureBadge->setText(QStringLiteral("Click to stop!") + QChar(0x00A0));
    // The badge uses the red alert style and starts hidden.
    itiCaptureBadge->setStyleSheet(AlertBadgeStyle);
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
    // Seconds between automatic page turns, from 0 to 60, with 3 to start.
    spSpeed->setRange(0, 60);
    spSpeed->setValue(3);
    spSpeedLabel = new QLabel(QStringLiteral("Speed (seconds)"), speedRow);
    spSpeedLabel->setObjectName(QStringLiteral("spSpeedLabel"));
    // The "caption" property holds the label text after 18 spaces. The text shown stays without
    // them.
    spSpeedLabel->setProperty("caption", QString(18, QLatin1Char(' ')) + QStringLiteral("Speed (seconds)"));
    speedLayout->addWidget(spSpeed);
    speedLayout->addWidget(spSpeedLabel, 1);
    // Plain text, so the caption is never taken as rich text.
    spSpeedLabel->setTextFormat(Qt::PlainText);
    vpl->addWidget(speedRow, Qt::AlignLeft);

    vpl->addHeader(QStringLiteral("hiAccount"), QStringLiteral("My Account"));
    vpl->addItem(QStringLiteral("itiSaveGrid"), QStringLiteral("My Grid"), CommandIcon(QStringLiteral("grid")));
    indicGrid = vpl->addBadge(QStringLiteral("itiSaveGrid"), QStringLiteral("indicGrid"));
    // A minimum width keeps the badge from shrinking to nothing when its text is short or empty.
    indicGrid->setMinimumWidth(28);

    vpl->addHeader(QStringLiteral("hiFeedback"), QStringLiteral("Exit"));
    auto *feedback = vpl->addItem(QStringLiteral("fddiFeedback"), QStringLiteral("Send Bug Report"), {});
    feedback->parentWidget()->hide();
    // Three more named items that exist but are hidden, built from name and caption pairs.
    for (const auto &[name, caption] : {std::pair{QStringLiteral("itiBug"), QStringLiteral("Send Bug Report")},
                                        std::pair{QStringLiteral("itiEnquiries"), QStringLiteral("Other enquiries")},
                                        std::pair{QStringLiteral("itiWebsite"), QStringLiteral("Visit our Web Site")}})
        vpl->addItem(name, caption, {})->parentWidget()->hide();
    vpl->item(QStringLiteral("itiWebsite"))->setToolTip(DefaultMakerSite);
    vpl->addItem(QStringLiteral("siExit"), QStringLiteral("Exit"), {})->parentWidget()->hide();
    vpl->addItem(QStringLiteral("itiClose"), QStringLiteral("Close Application"),
                 CommandIcon(QStringLiteral("close")));

    vpl->addSpacing(8);
    ImgWait2 = new WaitBar(vpl);
    vpl->addWidget(ImgWait2);
    ImgLogo = new QLabel(vpl);
    ImgLogo->setObjectName(QStringLiteral("ImgLogo"));
    // 130 pixels is the width of the side bar's column; mmControl below uses the same width.
    ImgLogo->setFixedSize(130, 130);
    ImgLogo->setAlignment(Qt::AlignCenter);
    ImgLogo->setPixmap(Pictures::DefaultLogo());
    vpl->addWidget(ImgLogo);

    btnupdateprog = new QToolButton(vpl);
    btnupdateprog->setObjectName(QStringLiteral("btnupdateprog"));
    btnupdateprog->setText(QStringLiteral("Upgrade software?"));
    // Both upgrade buttons start hidden.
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
    // No wrapping, so each line of the memo text stays on one row inside the fixed 150-pixel
    // height.
    mmControl->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmControl->setPlainText(sExtraDataMemo);
    // Green, bold, 7-point text on light yellow.
    PaintMemo(mmControl, QColor(0x00, 0x80, 0x00), true, 7);
    vpl->addWidget(mmControl);
    // The final stretch pushes everything above it to the top of the bar.
    vpl->addStretch();
}

// Builds an icon-only button that runs the given action and adds it to the toolbar. The button
// itself is returned so callers can add a menu or change its style.
QToolButton *MainWindowUi::toolButton(QToolBar *bar, const QString &name, QAction *action, const QString &hint)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(name);
    button->setDefaultAction(action);
    button->setToolTip(hint);
    // The button updates itself from its default action whenever that action changes, so the hint
    // also goes on the action to keep the two tooltips the same. A null action yields a button
    // with no command.
    if (action)
        action->setToolTip(hint);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->addWidget(button);
    return button;
}


void MainWindowUi::buildWebPage()
{
    dpWeb = new QMainWindow(opWeb);
    // setWindowFlags also hides the widget, which is why dpWeb->show() is called further down.
    dpWeb->setWindowFlags(Qt::Widget); // a main window is a top-level window unless told otherwise
    dpWeb->setObjectName(QStringLiteral("dpWeb"));
    // The embedded main window is used only for its toolbar areas. A zero-height central widget
    // keeps it from claiming any space beyond the toolbars.
    auto *dockFiller = new QWidget(dpWeb);
    dockFiller->setFixedHeight(0);
    dpWeb->setCentralWidget(dockFiller);

    auto *tbOpen = new QToolBar(QStringLiteral("Open"), dpWeb);
    tbOpen->setObjectName(QStringLiteral("tbOpen"));
    mnPopHome = new QMenu(window);
    mnPopHome->setObjectName(QStringLiteral("mnPopHome"));
    mnHomeVintra = mnPopHome->addAction(QStringLiteral("Home - Vintra"));
    mnHomeVintra->setObjectName(QStringLiteral("mnHomeVintra"));
    mnPlugInHome = mnPopHome->addAction(QStringLiteral("PlugIn - Home"));
    mnPlugInHome->setObjectName(QStringLiteral("mnPlugInHome"));
    mnPopHome->addSeparator();
    auto *identity = mnPopHome->addMenu(QStringLiteral("Pass off as new browser..."));
    identity->setObjectName(QStringLiteral("mnPassOff"));
    // One identity at a time, the one in use ticked.
    auto *identities = new QActionGroup(identity);
    identities->setExclusive(true);
    mnOwnIdentity = identity->addAction(QStringLiteral("Vintra's own identity"));
    mnOwnIdentity->setObjectName(QStringLiteral("mnOwnIdentity"));
    mnOwnIdentity->setCheckable(true);
    mnOwnIdentity->setChecked(true);
    identities->addAction(mnOwnIdentity);
    identity->addSeparator();
    // Captions are paired by position with the object names in the loop. Both lists have five
    // entries, and they must stay the same length, or at() runs past the end.
    const QStringList identityCaptions = {QStringLiteral("Chrome XP"), QStringLiteral("Firefox 3.0 XP"),
                                          QStringLiteral("Konqueror Linux"), QStringLiteral("Mozilla 5 Linux"),
                                          QStringLiteral("Safari 85 Mac")};
    int next = 0;
    for (const char *name : {"Chrome1", "Firefox30XP1", "KonquerorLinux1", "Mozilla1", "Safari1"}) {
        QAction *item = identity->addAction(identityCaptions.at(next++));
        item->setObjectName(QLatin1String(name));
        item->setCheckable(true);
        identities->addAction(item);
        identityItems << item;
    }

    auto *mnBtnHome = toolButton(tbOpen, QStringLiteral("mnBtnHome"), acHome, QString());
    mnBtnHome->setMenu(mnPopHome);
    // MenuButtonPopup: clicking the button runs acHome, and its arrow opens mnPopHome.
    mnBtnHome->setPopupMode(QToolButton::MenuButtonPopup);
    mnBtnHome->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // acHome's caption is "Action1", but the button shows its icon text beside the icon, so "Home"
    // is set here. The button picks up the change from its action.
    acHome->setIconText(QStringLiteral("Home"));
    toolButton(tbOpen, QStringLiteral("tbbOpen"), acOpen, QStringLiteral("Open extraction template"));
    mnFavoritePage = new QMenu(window);
    mnFavoritePage->setObjectName(QStringLiteral("mnFavoritePage"));
    mnPopFavoritePage = mnFavoritePage->addAction(QStringLiteral("Favorite Page"));
    mnPopFavoritePage->setObjectName(QStringLiteral("mnPopFavoritePage"));
    mnFavoritePage->addAction(QStringLiteral("Show/Hide QuorList Windowlet"))
        ->setObjectName(QStringLiteral("ShowHideQuorListWindowlet1"));
    // A local action parented to the window; no field keeps it.
    auto *bookmark = new QAction(CommandIcon(QStringLiteral("bookmark")), QStringLiteral("Bookmark"), window);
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
    mnPopAllOptions = new QMenu(window);
    mnPopAllOptions->setObjectName(QStringLiteral("mnPopAllOptions"));
    mnShowOptions = mnPopAllOptions->addAction(QStringLiteral("Show Browsing Options ON/OFF"));
    mnShowOptions->setObjectName(QStringLiteral("mnShowOptions"));
    // The images toggle carries the browsing-options menu on its arrow.
    auto *tbbNoImg = toolButton(tbData, QStringLiteral("tbbNoImg"), acShowBrowserImages, QString());
    tbbNoImg->setMenu(mnPopAllOptions);
    tbbNoImg->setPopupMode(QToolButton::MenuButtonPopup);
    toolButton(tbData, QStringLiteral("tbbArobase"), acSetWantsEmail, QStringLiteral("Collect email and other data"));
    auto *tbbCapture = toolButton(tbData, QStringLiteral("tbbCapture"), acCapture, QStringLiteral("Capture"));
    tbbCapture->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    mnPopCapture = new QMenu(window);
    mnPopCapture->setObjectName(QStringLiteral("mnPopCapture"));
    acRunJobList = mnPopCapture->addAction(QStringLiteral("Run a job list..."));
    acRunJobList->setObjectName(QStringLiteral("acRunJobList"));
    tbbCapture->setMenu(mnPopCapture);
    tbbCapture->setPopupMode(QToolButton::MenuButtonPopup);
    // Created here rather than in buildActions; its tooltip is the same as its caption.
    acResume = new QAction(CommandIcon(QStringLiteral("resume")), QStringLiteral("Resume last capture"), window);
    acResume->setObjectName(QStringLiteral("acResume"));
    toolButton(tbData, QStringLiteral("tbbResume"), acResume, QStringLiteral("Resume last capture"));
    // Hiding a widget that was added to a toolbar does not hide it from the toolbar. The toolbar's
    // wrapping action must be made invisible instead.
    toolButton(tbData, QStringLiteral("tbbBug"), acBugReport, QStringLiteral("Report a bug"))->hide();
    // This has to come right after the bug button is added, so that last() is the action wrapping
    // that button.
    tbData->actions().last()->setVisible(false);

    // Sets the icon size for these four bars and puts them in the top area in this order.
    for (QToolBar *bar : {tbOpen, tbPage, tbNavigate, tbData}) {
        bar->setIconSize(QSize(24, 24));
        dpWeb->addToolBar(Qt::TopToolBarArea, bar);
    }

    // The address box, on a row of its own under the buttons.
    tbAddress = new QToolBar(QStringLiteral("Address"), dpWeb);
    tbAddress->setObjectName(QStringLiteral("tbAddress"));
    edAddress = new QLineEdit(tbAddress);
    edAddress->setObjectName(QStringLiteral("edAddress"));
    edAddress->setClearButtonEnabled(true);
    edAddress->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tbAddress->addWidget(edAddress);
    // The break ends the row of buttons, so the address bar gets a full-width row of its own.
    dpWeb->addToolBarBreak(Qt::TopToolBarArea);
    dpWeb->addToolBar(Qt::TopToolBarArea, tbAddress);
    acFocusAddress = new QAction(window);
    acFocusAddress->setObjectName(QStringLiteral("acFocusAddress"));
    acFocusAddress->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // The action is added to the window with window context, so Ctrl+L triggers it wherever the
    // focus is in the window. It has no connection here.
    acFocusAddress->setShortcutContext(Qt::WindowShortcut);
    window->addAction(acFocusAddress);
    // Needed because setWindowFlags hid dpWeb earlier.
    dpWeb->show();

    pnlBrowsingOptions = new QGroupBox(opWeb);
    pnlBrowsingOptions->setObjectName(QStringLiteral("pnlBrowsingOptions"));
    // The panel has a fixed height and starts hidden.
    pnlBrowsingOptions->setFixedHeight(44);
    pnlBrowsingOptions->hide();
    auto *options = new QHBoxLayout(pnlBrowsingOptions);
    options->setContentsMargins(8, 2, 8, 2);
    auto *cgCaption = new QLabel(QStringLiteral("Browser Options"), pnlBrowsingOptions);
    cgCaption->setObjectName(QStringLiteral("cgBrowserOptions"));
    options->addWidget(cgCaption);
    // Five options, stored in cgBrowserOptions in this order. Each has stretch factor 1 so they
    // share the width equally.
    for (const auto &[name, caption] :
         {std::pair{QStringLiteral("cbLoadImages"), QStringLiteral("Load images (Y/N)")},
          std::pair{QStringLiteral("cbLoadSounds"), QStringLiteral("Load sounds (Y/N)")},
          std::pair{QStringLiteral("cbLoadVideos"), QStringLiteral("Load videos (Y/N)")},
          std::pair{QStringLiteral("cbActivateJavaScript"), QStringLiteral("Activate JavaScript (Y/N)")},
          std::pair{QStringLiteral("cbShowWarnings"), QStringLiteral("Show warnings (Y/N)")}}) {
        auto *box = new QCheckBox(caption, pnlBrowsingOptions);
        box->setObjectName(name);
        cgBrowserOptions << box;
        options->addWidget(box, 1);
    }

    // Hidden copy of the logo on the web page.
    ImgVintra2 = new QLabel(opWeb);
    ImgVintra2->setObjectName(QStringLiteral("ImgVintra2"));
    ImgVintra2->setPixmap(Pictures::DefaultLogo());
    ImgVintra2->hide();

    mmIndic = new QPlainTextEdit(opWeb);
    mmIndic->setObjectName(QStringLiteral("mmIndic"));
    mmIndic->setReadOnly(true);
    mmIndic->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmIndic->setFixedHeight(64);
    // No context menu, so copy or select-all cannot be reached on the read-only indicator.
    mmIndic->setContextMenuPolicy(Qt::PreventContextMenu);
    // Same green bold look as mmControl. Leaving out the size keeps the memo's font size.
    PaintMemo(mmIndic, QColor(0x00, 0x80, 0x00), true);
}


void MainWindowUi::buildDataPage()
{
    dpData = new QMainWindow(opData);
    // Same arrangement as dpWeb: an embedded main window with a zero-height central widget, made
    // visible below.
    dpData->setWindowFlags(Qt::Widget);
    dpData->setObjectName(QStringLiteral("dpData"));
    auto *dockFiller = new QWidget(dpData);
    dockFiller->setFixedHeight(0);
    dpData->setCentralWidget(dockFiller);

    tbSave = new QToolBar(QStringLiteral("Save as..."), dpData);
    tbSave->setObjectName(QStringLiteral("tbSave"));
    saveXls = new QAction(CommandIcon(QStringLiteral("excel")), QStringLiteral("Excel"), window);
    auto *tbbSaveXLS = toolButton(tbSave, QStringLiteral("tbbSaveXLS"), saveXls, QStringLiteral("Save as Excel"));
    tbbSaveXLS->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    saveCsv = new QAction(CommandIcon(QStringLiteral("csv")), QStringLiteral("CSV"), window);
    auto *tbbcsv = toolButton(tbSave, QStringLiteral("tbbcsv"), saveCsv, QString());
    tbbcsv->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    PopCSV = new QMenu(window);
    PopCSV->setObjectName(QStringLiteral("PopCSV"));
    // Exclusive group of separators, with Comma checked to start.
    auto *separators = new QActionGroup(window);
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
    PopCSV->addSeparator();
    mnProtectFormulas = PopCSV->addAction(QStringLiteral("Protect formulas"));
    mnProtectFormulas->setObjectName(QStringLiteral("mnProtectFormulas"));
    mnProtectFormulas->setCheckable(true);
    // Formula protection is on by default.
    mnProtectFormulas->setChecked(true);
    tbbcsv->setMenu(PopCSV);
    tbbcsv->setPopupMode(QToolButton::MenuButtonPopup);
    // A right-click on the CSV button opens the same menu at the click point, mapped to screen
    // coordinates. PopCSV is the context object, so the connection ends if the menu is destroyed.
    tbbcsv->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(tbbcsv, &QWidget::customContextMenuRequested, PopCSV,
            [popup = PopCSV, tbbcsv](const QPoint &at) { popup->popup(tbbcsv->mapToGlobal(at)); });

    tbDelete = new QToolBar(QStringLiteral("Delete"), dpData);
    tbDelete->setObjectName(QStringLiteral("tbDelete"));
    toolButton(tbDelete, QStringLiteral("tbbClear"), acClearGrid, QStringLiteral("Clear grid"));
    toolButton(tbDelete, QStringLiteral("tbbDelete"), acDelete, QStringLiteral("delete selected data row(s)"));
    toolButton(tbDelete, QStringLiteral("tbbDuplicates"), adDeduplicate, QStringLiteral("Delete duplicates"));
    acUndo = new QAction(CommandIcon(QStringLiteral("undo")), QStringLiteral("Undo"), window);
    acUndo->setObjectName(QStringLiteral("acUndo"));
    // Undo takes the platform's standard undo key.
    acUndo->setShortcut(QKeySequence::Undo);
    toolButton(tbDelete, QStringLiteral("tbbUndo"), acUndo, QStringLiteral("Undo"));
    // Adding the action to the window keeps its shortcut working even when the toolbar button is
    // not on screen.
    window->addAction(acUndo);

    tbUpdate = new QToolBar(QStringLiteral("Upgrade"), dpData);
    tbUpdate->setObjectName(QStringLiteral("tbUpdate"));
    // Neither this action nor the bug action below gets an object name or a field.
    auto *upgrade = new QAction(CommandIcon(QStringLiteral("upgrade")), QStringLiteral("Upgrade?"), window);
    auto *btnUpgrade = toolButton(tbUpdate, QStringLiteral("btnUpgrade"), upgrade, QStringLiteral("Upgrade?"));
    btnUpgrade->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *bug = new QAction(CommandIcon(QStringLiteral("bug")), QString(), window);
    toolButton(tbUpdate, QStringLiteral("AdvGlowButton1"), bug, QStringLiteral("Report a bug"));

    for (QToolBar *bar : {tbSave, tbDelete, tbUpdate}) {
        bar->setIconSize(QSize(24, 24));
        dpData->addToolBar(Qt::TopToolBarArea, bar);
    }
    dpData->show();

    lv = new QTableView(opData);
    lv->setObjectName(QStringLiteral("lv"));
    // Grid rows alternate in colour.
    lv->setAlternatingRowColors(true);

    edURL = new QLineEdit(opData);
    edURL->setObjectName(QStringLiteral("edURL"));
    // Read-only and disabled. The disabled roles of the palette are overridden, so the address
    // shows dark text on light yellow instead of greyed out.
    edURL->setReadOnly(true);
    edURL->setEnabled(false);
    QPalette p = edURL->palette();
    p.setColor(QPalette::Disabled, QPalette::Base, LightYellow);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x30, 0x30, 0x30));
    edURL->setPalette(p);
}


void MainWindowUi::buildStatusBar()
{
    auto *osb = window->statusBar();
    osb->setObjectName(QStringLiteral("osb"));
    osb->setFixedHeight(22);
    osb->setSizeGripEnabled(false);
    // The first status panel is a stack: the progress bar at index 0 is current to start, and the
    // rich-text label at index 1 can be shown in its place.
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
    // widths[0] is never read; it only lines up the indices with osbPanels. Panels 1 and 2 get
    // fixed widths of 100 and 200. Panel 3 gets a minimum of 50 and stretch 1, so it takes the
    // rest of the bar.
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
}

// Splits on newlines and, on each line, splits on tabs, so the separators stay outside the
// isolates. Splitting keeps empty pieces, so joining gives back the same breaks and tabs. For
// example, "Name\tعربي" has an AL character and becomes U+2068 "Name" U+2069, a tab, then U+2068
// "عربي" U+2069. A line with only left-to-right or neutral characters, or an empty input, comes
// back unchanged.
QString IndicatorShown(const QString &indicator)
{
    const auto rightToLeft = [](const QString &line) {
        for (const QChar ch : line) {
            const QChar::Direction d = ch.direction();
            // A line counts as right-to-left if any character is strong right-to-left (R or AL) or
            // is a right-to-left embedding, override or isolate control.
            if (d == QChar::DirR || d == QChar::DirAL || d == QChar::DirRLE || d == QChar::DirRLO || d == QChar::DirRLI)
                return true;
        }
        return false;
    };
    QStringList lines = indicator.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (!rightToLeft(line))
            continue;
        QStringList fields = line.split(QLatin1Char('\t'));
        for (QString &field : fields)
            field = QChar(0x2068) + field + QChar(0x2069);
        line = fields.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}
