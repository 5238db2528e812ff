/*
 * Starts the main window from fresh installation folders and checks what start-up shows: title,
 * tabs, status texts, home page and browser settings with no index.ini, a named French
 * installation, broken or unreadable files, the options panel shortening the browser, the progress
 * indicator opening the grid, and every French caption, hint and message matching the language
 * file. Each test makes its own folder through installation() and its own window through
 * StartTestWindow. The message texts are process-wide globals, so the tests that change the
 * language clear them first or reset them afterwards.
 */
#include "app/FormState.h"
#include "app/TfrmVintra.h"
#include "app/VintraCore.h"
#include "browser/EventWait.h"
#include "browser/HostBrowser.h"
#include "browser/QuorBrowser.h"
#include "installation/Globals.h"
#include "installation/IniFile.h"
#include "texts/MessageTexts.h"
#include "texts/uLingo.h"

#include "TestEnvironment.h"
#include "TestWindow.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {
// An installation folder; the maker's site points at a closed local port so
// that start-up never waits for a name lookup.
QString installation(const QString &name, const QByteArray &indexIni = {})
{
    // freshFolder gives an empty folder; the '/' lets file names be appended directly.
    const QString folder = TestEnvironment::freshFolder(name) + QLatin1Char('/');
    // A null indexIni, the default, writes no index.ini; an empty but non-null one would write an
    // empty file.
    if (!indexIni.isNull())
        TestEnvironment::writeFile(folder + "index.ini", indexIni);
    return folder;
}

// What a control shows for a key of the language file: its hint, or its
// caption as the control of that kind shows one.
QString shownText(TfrmVintra &window, const ControlTextKey &key)
{
    // A missing control gives a marked text rather than a crash, so QCOMPARE shows which control
    // is absent.
    QObject *control = window.findChild<QObject *>(key.control);
    if (!control)
        return QStringLiteral("(no control %1)").arg(key.control);
    // Keys ending in .hint, in any case, name the tooltip; an action is checked first because it
    // is not a widget, and any other control is taken to be one.
    if (key.key.endsWith(QLatin1String(".hint"), Qt::CaseInsensitive)) {
        if (auto *action = qobject_cast<QAction *>(control))
            return action->toolTip();
        return static_cast<QWidget *>(control)->toolTip();
    }
    // QToolButton is tested before its base QAbstractButton: a tool button with a default action
    // shows that action's icon text.
    if (auto *button = qobject_cast<QToolButton *>(control))
        return button->defaultAction() ? button->defaultAction()->iconText() : button->text();
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return button->text();
    if (auto *action = qobject_cast<QAction *>(control))
        return action->text();
    if (auto *menu = qobject_cast<QMenu *>(control))
        return menu->title();
    if (auto *bar = qobject_cast<QToolBar *>(control))
        return bar->windowTitle();
    // Non-breaking spaces (U+00A0) are removed from a label so that only its words are compared.
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->text().remove(QChar(0x00A0));
    if (auto *line = qobject_cast<QLineEdit *>(control))
        return line->text();
    return QStringLiteral("(unknown kind of control %1)").arg(key.control);
}

std::unique_ptr<TfrmVintra> startWindow(const QString &folder) { return StartTestWindow(folder); }

QString pageText(TQuorBrowser &browser)
{
    // Waits up to 10 seconds for the page to finish loading, then reads its visible text; a page
    // without a body gives an empty text.
    WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(10000));
    return EvaluateToText(browser, QStringLiteral("document.body ? document.body.innerText : ''"));
}
}

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::quietEngineMessages(); }
    void startsWithoutIndexIni();
    void startsWithAnInstallationsNameAndLanguage();
    void brokenFilesNeverStopStartUp();
    void optionsPanelMakesTheBrowserShorter();
    void progressIndicatorClickShowsTheGrid();
    void frenchWindowIsFrenchThroughout();
};

void TestMainWindow::startsWithoutIndexIni()
{
    // With no index.ini, the window uses its built-in English texts and default title.
    auto window = startWindow(installation(QStringLiteral("plain")));
    VintraCore &core = window->core();
    QCOMPARE(window->windowTitle(), QStringLiteral("Vintra - Welcome!"));
    // Start-up maximizes the window and shows the Web Navigation tab first.
    QVERIFY(window->windowState() & Qt::WindowMaximized);
    QCOMPARE(Child<QTabWidget>(*window, "pg")->currentIndex(), 0);
    QCOMPARE(Child<QTabWidget>(*window, "pg")->tabText(0), QStringLiteral("Web Navigation"));
    // Status panel 2 counts the grid's lines, none yet.
    QCOMPARE(core.state.statusPanel(2), QStringLiteral("0 lines in grid"));
    QCOMPARE(window->findChild<QToolButton *>(QStringLiteral("tbbBack"))->toolTip(), QStringLiteral("Go Back"));
    // The last start-up step tells whether workbooks can be saved, as true on Linux.
    QCOMPARE(Child<QPlainTextEdit>(*window, "mmControl")->toPlainText(), QStringLiteral("Workbook (.xlsx)\nexport available"));
    // The home page opens with the application name and version, and its markup keeps the
    // <$ProgDir$> text unreplaced.
    const QString text = pageText(*core.WB);
    QVERIFY2(text.startsWith(QStringLiteral("Vintra - 1.4")), qPrintable(text.left(80)));
    QVERIFY(text.contains(QStringLiteral("Vintra v. 1.4 (24JUN2014-)")));
    QVERIFY(EvaluateToText(*core.WB, QStringLiteral("document.documentElement.outerHTML"))
                .contains(QStringLiteral("<$ProgDir$>arrow.png")));
    // Each of the three browsers gets its own download option value, and wb2's is zero.
    QCOMPARE(core.WB->DownloadOptionValue(), 0x40000070);
    QCOMPARE(core.WBassist->DownloadOptionValue(), 0x40004780);
    QCOMPARE(core.wb2->DownloadOptionValue(), 0);
}

void TestMainWindow::startsWithAnInstallationsNameAndLanguage()
{
    // The title starts with AppName, trailing space included, and Lingo=fr selects the language
    // file copied into the FR folder next.
    const QString folder = installation(QStringLiteral("french"), "[Application]\nAppName=\"Moissonneur: \"\nLingo=fr\n");
    QDir().mkpath(folder + "FR");
    QVERIFY(QFile::copy(QStringLiteral(VINTRA_SOURCE_DIR "/resources/install/FR/vintra.ini"), folder + "FR/vintra.ini"));
    auto window = startWindow(folder);
    VintraCore &core = window->core();
    // The title is AppName followed by the translated welcome.
    QCOMPARE(window->windowTitle(), QStringLiteral("Moissonneur: Bienvenue !"));
    QCOMPARE(Child<QTabWidget>(*window, "pg")->tabText(0), QStringLiteral("Navigation web"));
    QCOMPARE(core.state.statusPanel(2), QStringLiteral("0 lignes dans la grille"));
    // mmIndic shows the translated progress indicator heading.
    QCOMPARE(Child<QPlainTextEdit>(*window, "mmIndic")->toPlainText(), QStringLiteral("INDICATEUR DE PROGRESSION"));
    QVERIFY(pageText(*core.WB).startsWith(QStringLiteral("Moissonneur: 1.4")));
}

void TestMainWindow::brokenFilesNeverStopStartUp()
{
    // An index.ini of six bytes that are not INI text: start-up must go on with its defaults.
    const QString folder = installation(QStringLiteral("broken"), QByteArray("\xFF\xFE\x00[\x00\xD8", 6));
    // A hint, then an invalid colour, then a caption; only what comes before the colour is
    // applied.
    TestEnvironment::writeFile(folder + "INTL/vintra.ini", "[Buttons]\ntbbBack.hint=Arriere\n[LeftBar]\nhiBrowse.headercolor=clPeach\n"
                                          "itiCapture.Caption=Capturer\n");
    // A logo file that is not a picture must still leave ImgLogo with a picture.
    TestEnvironment::writeFile(folder + "index.png", "not a picture");
    // The message texts are process globals that earlier tests in this program may have filled.
    for (QString *text : {&sNoTemplate, &sNoValidTemplate, &sSlowProcess, &sLinesInGrid, &sBrowserReady,
                          &sNosaveExcel1, &sNosaveExcel2})
        text->clear(); // as at a process start
    auto window = startWindow(folder);
    // The unreadable index.ini leaves the default title.
    QCOMPARE(window->windowTitle(), QStringLiteral("Vintra - Welcome!"));
    QCOMPARE(window->findChild<QToolButton *>(QStringLiteral("tbbBack"))->toolTip(), QStringLiteral("Arriere"));
    // Captions after the bad colour keep the window's own texts; messages stay empty.
    QCOMPARE(window->findChild<QToolButton *>(QStringLiteral("itiCapture"))->text(), QStringLiteral("Capture"));
    QCOMPARE(Child<QPlainTextEdit>(*window, "mmIndic")->toPlainText(), QStringLiteral("PROGRESS INDICATOR"));
    QVERIFY(sLinesInGrid.isEmpty());
    QVERIFY(!Child<QLabel>(*window, "ImgLogo")->pixmap().isNull());
    // The status line says which file is wrong, and where.
    const QString said = window->core().state.statusLine();
    // The status line starts with sLanguageFileFault's text before its %1, then names the file and
    // the bad value.
    QVERIFY2(said.startsWith(sLanguageFileFault.section(QStringLiteral("%1"), 0, 0)), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("/INTL/vintra.ini has a fault: 'clPeach' is not a valid colour.")),
             qPrintable(said));
    // edURL shows the same text as the status line.
    QCOMPARE(Child<QLineEdit>(*window, "edURL")->text(), said);
}

void TestMainWindow::optionsPanelMakesTheBrowserShorter()
{
    auto window = startWindow(installation(QStringLiteral("resize")));
    // The browser's view widget, whose geometry the options panel changes.
    QWidget *view = window->core().WB->view();
    window->resize(1200, 800);
    // A 100 ms wait on a condition that never holds, only so that the resize and the layout are
    // processed.
    WaitUntil([] { return false; }, QDeadlineTimer(100));
    const QRect before = view->geometry();
    window->mnShowOptionsClick();
    const int panel = Child<QGroupBox>(*window, "pnlBrowsingOptions")->height();
    // The panel is 44 high, the same height tst_form_layout gives ComputeFormLayout.
    QCOMPARE(panel, 44);
    // The browser moves down by the panel's height and shrinks by it, so its bottom edge stays
    // where it was.
    QCOMPARE(view->geometry().top(), before.top() + panel);
    QCOMPARE(view->geometry().height(), before.height() - panel);
    window->mnShowOptionsClick();
    // A second click hides the panel and restores the geometry exactly.
    QCOMPARE(view->geometry(), before);
    // The assistant browser stays at its off-window point throughout.
    QCOMPARE(window->core().WBassist->view()->pos(), QPoint(-2500, -1500));
}

void TestMainWindow::progressIndicatorClickShowsTheGrid()
{
    auto window = startWindow(installation(QStringLiteral("click")));
    // A QPlainTextEdit takes mouse clicks through its viewport, so the click is sent there.
    QTest::mouseClick(Child<QPlainTextEdit>(*window, "mmIndic")->viewport(), Qt::LeftButton);
    // Clicking the progress indicator switches pg to tab 1.
    QCOMPARE(Child<QTabWidget>(*window, "pg")->currentIndex(), 1);
}

void TestMainWindow::frenchWindowIsFrenchThroughout()
{
    // Lingo is given in upper case here, with the same FR folder as the lowercase test.
    const QString folder = installation(QStringLiteral("french-all"), "[Application]\nLingo=FR\n");
    const QString french = QStringLiteral(VINTRA_SOURCE_DIR "/resources/install/FR/vintra.ini");
    QDir().mkpath(folder + "FR");
    QVERIFY(QFile::copy(french, folder + "FR/vintra.ini"));
    // The translated home page is copied beside the language file, in the FR folder.
    QVERIFY(QFile::copy(QStringLiteral(VINTRA_SOURCE_DIR "/resources/install/FR/homepage.html"), folder + "FR/homepage.html"));
    auto window = startWindow(folder);
    // The home page too, from the language folder's translation.
    const QString home = pageText(*window->core().WB);
    QVERIFY2(home.startsWith(QStringLiteral("Vintra - 1.4")), qPrintable(home.left(80)));
    QVERIFY2(home.contains(QStringLiteral("Vintra en quatre étapes")), qPrintable(home.left(400)));
    QVERIFY(home.contains(QStringLiteral("Vintra v. 1.4 (24JUN2014-)")));
    // Reads the same French file the installation uses, to give the expected texts.
    const IniFile ini(french);
    // Every caption and hint beyond the specified ones, as the file says.
    for (const ControlTextKey &key : AdditionalControlKeys()) {
        // A key the file lacks gives an empty expectation, and the control must then show an empty
        // text too.
        const QString expected = ini.readString(key.section, key.key, QString());
        QCOMPARE(shownText(*window, key), expected);
    }
    for (const LanguageText &t : AdditionalMessageTexts())
        QCOMPARE(*t.text, UnescapeLineBreaks(ini.readString(QLatin1String(t.section), QLatin1String(t.key), QString())));
    QCOMPARE(Child<QLineEdit>(*window, "edAddress")->placeholderText(), QStringLiteral("Tapez une adresse puis Entrée (Ctrl+L)"));
    QCOMPARE(Child<QPlainTextEdit>(*window, "mmControl")->toPlainText(), QStringLiteral("Classeur (.xlsx)\ndisponible"));
    QCOMPARE(Child<QLineEdit>(*window, "edURL")->text(), QStringLiteral("Navigateur d'adresses"));
    QCOMPARE(Child<QToolButton>(*window, "btnUpdateplugin")->text(), QStringLiteral("Mettre à jour ce modèle ?"));
    // Back to English for the other tests of this program.
    struct NoControls : LanguageTarget {
        // A LanguageTarget whose setters do nothing, so applying texts through it leaves every
        // control alone.
        void setHint(const QString &, const QString &) override {}
        void setCaption(const QString &, const QString &) override {}
        void setHeaderColours(const QString &, const QColor &, const QColor &) override {}
    } none;
    // The path names a file in an empty folder; since the target ignores controls, only the
    // process-wide texts are touched.
    ApplyAdditionalTexts(TestEnvironment::freshFolder(QStringLiteral("english")) + "/vintra.ini", none);
}

// QTEST_MAIN rather than the appless form: the windows need a QApplication.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
