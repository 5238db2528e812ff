// Every window of the program opens whole on a small screen (1280 x 800),
// wherever it was put or remembered.
#include "app/TfrmVintra.h"
#include "app/VintraCore.h"
#include "app/WindowPlacement.h"
#include "app/WindowSettings.h"
#include "texts/Notices.h"

#include "TestEnvironment.h"
#include "TestWindow.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {
// Matches the single screen that main configures for the offscreen platform.
const QRect Laptop(0, 0, 1280, 800);

QString installation(const QString &name)
{
    const QString folder = TestEnvironment::freshFolder(name) + QLatin1Char('/');
    TestEnvironment::writeFile(folder + "index.ini",
                               "[Application]\nMakerSite=" + TestEnvironment::closedPortBase().toUtf8() + "\n");
    return folder;
}

// The geometry a window at `frame` leaves in the settings when it closes.
QByteArray rememberedGeometry(const QRect &frame)
{
    // A widget that is never shown, used only to produce geometry bytes for frame in the format
    // saveGeometry writes; it is destroyed on return.
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.setGeometry(frame);
    return window.saveGeometry();
}

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Compares the frame, decorations included, with the available area; the screen config turns on
// frame margins, so the frame is larger than the client area.
bool wholeOnScreen(const QWidget &window)
{
    return window.screen()->availableGeometry().contains(window.frameGeometry());
}
}

class TestWindowPlacement : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void fittedInside_data();
    void fittedInside();
    void mainWindowComesWholeOnScreen_data();
    void mainWindowComesWholeOnScreen();
    void makerOpensWholeBesideTheWindow();
    void alertWindowComesBackWholeOnScreen();
};

void TestWindowPlacement::initTestCase()
{
    TestEnvironment::quietEngineMessages();
    // Confirms that the screen config set in main has taken effect.
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), Laptop);
}

void TestWindowPlacement::init()
{
    // Clears this settings store before each test, so nothing remembered by one test reaches the
    // next.
    QSettings(QStringLiteral("Quorware"), QStringLiteral("VintraMain")).clear();
}

void TestWindowPlacement::fittedInside_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("fitted");
    QTest::newRow("a window inside stays") << QRect(100, 50, 600, 400) << QRect(100, 50, 600, 400);
    // 800 + 556 = 1356 passes 1280, so x moves left by 76 to 724 and the size is kept.
    QTest::newRow("cut at the right, moved left") << QRect(800, 80, 556, 640) << QRect(724, 80, 556, 640);
    // 300 + 600 = 900 passes 800, so y moves up by 100 to 200.
    QTest::newRow("cut at the bottom, moved up") << QRect(100, 300, 600, 600) << QRect(100, 200, 600, 600);
    // A height of 900 is cut to the screen's 800 and y set to 0; x and width are kept.
    QTest::newRow("higher than the screen, made lower") << QRect(700, 80, 520, 900) << QRect(700, 0, 520, 800);
    QTest::newRow("larger both ways, made to fill it") << QRect(-50, -20, 1600, 1000) << Laptop;
    // x goes from -300 to 0 and y stays 10.
    QTest::newRow("left of the screen, moved in") << QRect(-300, 10, 400, 300) << QRect(0, 10, 400, 300);
}

void TestWindowPlacement::fittedInside()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, fitted);
    QCOMPARE(FittedInside(frame, Laptop), fitted);
}

void TestWindowPlacement::mainWindowComesWholeOnScreen_data()
{
    QTest::addColumn<QRect>("remembered");
    QTest::newRow("remembered from a larger screen") << QRect(40, 30, 1600, 1000);
    QTest::newRow("remembered half off the right edge") << QRect(900, 100, 1000, 600);
    QTest::newRow("remembered on a screen that went away") << QRect(2000, 1200, 900, 600);
}

void TestWindowPlacement::mainWindowComesWholeOnScreen()
{
    QFETCH(QRect, remembered);
    // Written before the window starts, so the window reads it when it opens.
    WindowSettings::writeGeometry(rememberedGeometry(remembered));
    auto window = StartTestWindow(installation(QStringLiteral("main")));
    // The window must be fitted onto the screen, not maximized.
    QVERIFY(!window->isMaximized());
    QVERIFY2(wholeOnScreen(*window), qPrintable(describe(window->frameGeometry())));
}

void TestWindowPlacement::makerOpensWholeBesideTheWindow()
{
    // The window as wide as the screen; in French, whose longer button
    // captions make the maker wider than it is before it first shows.
    WindowSettings::writeGeometry(rememberedGeometry(QRect(0, 0, 1270, 760)));
    const QString folder = installation(QStringLiteral("maker"));
    // Rewrites the index.ini that installation wrote, now with Lingo=FR.
    TestEnvironment::writeFile(folder + "index.ini", "[Application]\nLingo=FR\nMakerSite="
                                                         + TestEnvironment::closedPortBase().toUtf8() + "\n");
    QDir().mkpath(folder + "FR");
    // The French texts are copied into the installation's FR folder.
    QVERIFY(QFile::copy(QStringLiteral(VINTRA_SOURCE_DIR "/resources/install/FR/vintra.ini"), folder + "FR/vintra.ini"));
    auto window = StartTestWindow(folder);
    Child<QAction>(*window, QStringLiteral("acNewTemplate"))->trigger();
    auto *panel = Child<QWidget>(*window, QStringLiteral("makerPanel"));
    QVERIFY(panel->isVisible());
    QVERIFY2(wholeOnScreen(*panel), qPrintable(describe(panel->frameGeometry())));
    // Still beside the browser, at the window's right.
    QVERIFY(panel->frameGeometry().right() > window->frameGeometry().center().x());
}

void TestWindowPlacement::alertWindowComesBackWholeOnScreen()
{
    // Left last near the corner of a larger screen.
    QSettings remembered(QStringLiteral("vintra"), QStringLiteral("ALERT"));
    // X 1500 and Y 900 both lie outside the 1280 x 800 screen.
    remembered.setValue(QStringLiteral("X"), 1500);
    remembered.setValue(QStringLiteral("Y"), 900);
    // Written to storage before the window starts and reads it.
    remembered.sync();
    auto window = StartTestWindow(installation(QStringLiteral("alert")));
    window->core().notices.showAlertServer();
    auto *alert = Child<QWidget>(*window, QStringLiteral("AlertServer"));
    QVERIFY(alert->isVisible());
    QVERIFY2(wholeOnScreen(*alert), qPrintable(describe(alert->frameGeometry())));
}

int main(int argc, char **argv)
{
    // A screen of 1280 x 800, as a small laptop's, for the offscreen platform.
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screen.json"));
    // If the file cannot be opened, nothing is written and the platform starts without the config.
    if (FILE *f = std::fopen(config.toLocal8Bit().constData(), "w")) {
        std::fputs("{\"screens\": [{\"name\": \"laptop\", \"x\": 0, \"y\": 0, \"width\": 1280, \"height\": 800,"
                   " \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}], \"windowFrameMargins\": true}\n",
                   f);
        std::fclose(f);
    }
    // Set before QApplication is built, since the platform is chosen when it is constructed.
    // folder keeps the config file until main returns.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    TestWindowPlacement test;
    // qExec is called directly, rather than through QTEST_MAIN, so the platform can be set before
    // the application exists.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_placement.moc"
