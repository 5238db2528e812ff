#include "app/TfrmVintra.h"
#include "app/VintraCore.h"
#include "browser/EventWait.h"
#include "browser/HostBrowser.h"
#include "browser/QuorBrowser.h"
#include "state/FormState.h"
#include "state/Globals.h"
#include "state/MessageTexts.h"

#include "TestEnvironment.h"
#include "TestWindow.h"

#include <QGroupBox>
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
    const QString folder = TestEnvironment::freshFolder(name) + QLatin1Char('/');
    if (!indexIni.isNull())
        TestEnvironment::writeFile(folder + "index.ini", indexIni);
    return folder;
}

std::unique_ptr<TfrmVintra> startWindow(const QString &folder) { return StartTestWindow(folder); }

QString pageText(TQuorBrowser &browser)
{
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
};

void TestMainWindow::startsWithoutIndexIni()
{
    auto window = startWindow(installation(QStringLiteral("plain")));
    VintraCore &core = window->core();
    QCOMPARE(window->windowTitle(), QStringLiteral("Vintra - Welcome!"));
    QVERIFY(window->windowState() & Qt::WindowMaximized);
    QCOMPARE(Child<QTabWidget>(*window, "pg")->currentIndex(), 0);
    QCOMPARE(Child<QTabWidget>(*window, "pg")->tabText(0), QStringLiteral("Web Navigation"));
    QCOMPARE(core.state.statusPanel(2), QStringLiteral("0 lines in grid"));
    QCOMPARE(window->findChild<QToolButton *>(QStringLiteral("tbbBack"))->toolTip(), QStringLiteral("Go Back"));
    // The last start-up step tells whether workbooks can be saved, as true on Linux.
    QCOMPARE(Child<QPlainTextEdit>(*window, "mmControl")->toPlainText(), QStringLiteral("Workbook (.xlsx)\nexport available"));
    const QString text = pageText(*core.WB);
    QVERIFY2(text.startsWith(QStringLiteral("Vintra - 1.4")), qPrintable(text.left(80)));
    QVERIFY(text.contains(QStringLiteral("Vintra v. 1.4 (24JUN2014-)")));
    QVERIFY(EvaluateToText(*core.WB, QStringLiteral("document.documentElement.outerHTML"))
                .contains(QStringLiteral("<$ProgDir$>arrow.png")));
    QCOMPARE(core.WB->DownloadOptionValue(), 0x40000070);
    QCOMPARE(core.WBassist->DownloadOptionValue(), 0x40004780);
    QCOMPARE(core.wb2->DownloadOptionValue(), 0);
}

void TestMainWindow::startsWithAnInstallationsNameAndLanguage()
{
    const QString folder = installation(QStringLiteral("french"), "[Application]\nAppName=\"Moissonneur: \"\nLingo=fr\n");
    QDir().mkpath(folder + "FR");
    QVERIFY(QFile::copy(QStringLiteral(VINTRA_SOURCE_DIR "/resources/install/FR/vintra.ini"), folder + "FR/vintra.ini"));
    auto window = startWindow(folder);
    VintraCore &core = window->core();
    QCOMPARE(window->windowTitle(), QStringLiteral("Moissonneur: Welcome!"));
    QCOMPARE(Child<QTabWidget>(*window, "pg")->tabText(0), QStringLiteral("Navigation web"));
    QCOMPARE(core.state.statusPanel(2), QStringLiteral("0 lignes dans la grille"));
    QCOMPARE(Child<QPlainTextEdit>(*window, "mmIndic")->toPlainText(), QStringLiteral("INDICATEUR DE PROGRESSION"));
    QVERIFY(pageText(*core.WB).startsWith(QStringLiteral("Moissonneur: 1.4")));
}

void TestMainWindow::brokenFilesNeverStopStartUp()
{
    const QString folder = installation(QStringLiteral("broken"), QByteArray("\xFF\xFE\x00[\x00\xD8", 6));
    TestEnvironment::writeFile(folder + "INTL/vintra.ini", "[Buttons]\ntbbBack.hint=Arriere\n[LeftBar]\nhiBrowse.headercolor=clPeach\n"
                                          "itiCapture.Caption=Capturer\n");
    TestEnvironment::writeFile(folder + "index.png", "not a picture");
    for (QString *text : {&sNoTemplate, &sNoValidTemplate, &sSlowProcess, &sLinesInGrid, &sBrowserReady,
                          &sNosaveExcel1, &sNosaveExcel2})
        text->clear(); // as at a process start
    auto window = startWindow(folder);
    QCOMPARE(window->windowTitle(), QStringLiteral("Vintra - Welcome!"));
    QCOMPARE(window->findChild<QToolButton *>(QStringLiteral("tbbBack"))->toolTip(), QStringLiteral("Arriere"));
    // Captions after the bad colour keep the window's own texts; messages stay empty.
    QCOMPARE(window->findChild<QToolButton *>(QStringLiteral("itiCapture"))->text(), QStringLiteral("Capture"));
    QCOMPARE(Child<QPlainTextEdit>(*window, "mmIndic")->toPlainText(), QStringLiteral("PROGRESS INDICATOR"));
    QVERIFY(sLinesInGrid.isEmpty());
    QVERIFY(!Child<QLabel>(*window, "ImgLogo")->pixmap().isNull());
}

void TestMainWindow::optionsPanelMakesTheBrowserShorter()
{
    auto window = startWindow(installation(QStringLiteral("resize")));
    QWidget *view = window->core().WB->view();
    window->resize(1200, 800);
    WaitUntil([] { return false; }, QDeadlineTimer(100));
    const QRect before = view->geometry();
    window->mnShowOptionsClick();
    const int panel = Child<QGroupBox>(*window, "pnlBrowsingOptions")->height();
    QCOMPARE(panel, 44);
    QCOMPARE(view->geometry().top(), before.top() + panel);
    QCOMPARE(view->geometry().height(), before.height() - panel);
    window->mnShowOptionsClick();
    QCOMPARE(view->geometry(), before);
    QCOMPARE(window->core().WBassist->view()->pos(), QPoint(-2500, -1500));
}

void TestMainWindow::progressIndicatorClickShowsTheGrid()
{
    auto window = startWindow(installation(QStringLiteral("click")));
    QTest::mouseClick(Child<QPlainTextEdit>(*window, "mmIndic")->viewport(), Qt::LeftButton);
    QCOMPARE(Child<QTabWidget>(*window, "pg")->currentIndex(), 1);
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
