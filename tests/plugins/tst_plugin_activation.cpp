// Making a template the active one: failures, the window's texts, the
// update check against a maker's site on this machine, the lent browser.
#include "ProbeLog.h"

#include "app/FormState.h"
#include "browser/EventWait.h"
#include "browser/HostBrowser.h"
#include "browser/QuorBrowser.h"
#include "grid/GridModel.h"
#include "installation/Globals.h"
#include "plugins/PluginText.h"
#include "texts/MessageTexts.h"

#include "CoreUnderTest.h"
#include "MakerSiteServer.h"
#include "TestEnvironment.h"

#include <QTcpServer>
#include <QtTest>

#include <memory>

// Every case shares one core, built once in initTestCase. cleanup releases the active template
// after each case, and init resets the probe log, notices and PROBE_* variables.
class TestPluginActivation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void unusableFilesLeaveNoTemplate_data();
    void unusableFilesLeaveNoTemplate();
    void activationNamesTheWindowAndShapesTheGrid();
    void updateCheck_data();
    void updateCheck();
    void unreachableSiteReportsNoUpdate();
    void lentBrowser_data();
    void lentBrowser();
    void sameFileTwiceChecksAgain();
    void refusedTemplateIsNeverUsed_data();
    void refusedTemplateIsNeverUsed();
    void pluginIsOKWithoutTemplate();
    void templateFileActivatesLikeALibrary();

private:
    // The scripted probe library. Its name, columns, headers, widths and browser wish are set
    // through the PROBE_* environment variables before loading.
    QString probe() const { return ProbeLog::fixture(QStringLiteral("ScriptedProbe.qtp")); }
    // Answers the template date queries that an activation sends, and counts them per file name.
    MakerSiteServer maker_;
    TestHttpServer pages_;
    std::unique_ptr<CoreUnderTest> fixture_;
    // Points into fixture_, so it is valid only while fixture_ lives.
    VintraCore *core_ = nullptr;
};

void TestPluginActivation::initTestCase()
{
    TestEnvironment::quietEngineMessages();
    // Fixed message texts, so the expected notices below can be compared literally.
    sNoValidTemplate = QStringLiteral("Not a valid QTPL file!");
    sNoTemplate = QStringLiteral("No template currently selected!");
    maker_.start();
    pages_.page("/start", "<html><head><title>Shop</title></head><body>start page</body></html>");
    pages_.start();
    // Gives the probe the start page it reports; activations then load it and show it as the
    // status line and home hint.
    qputenv("PROBE_START", pages_.url("/start").toString().toUtf8());

    // The maker's site by name, so that addresses on 127.0.0.1 are not taken for it.
    fixture_ = std::make_unique<CoreUnderTest>(QStringLiteral("activation"),
                                               QStringLiteral("http://localhost:%1/").arg(QUrl(maker_.base()).port()));
    core_ = fixture_->core.get();
    // Waits until wb2 has finished its first load before any case runs.
    QVERIFY(WaitForBrowser(*core_->wb2, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
}

void TestPluginActivation::init()
{
    ProbeLog::clear();
    fixture_->notices.clearMessages();
    // Environment variables are process-wide, so a setting from one case would otherwise reach the
    // next load of the probe.
    for (const char *name : {"PROBE_NAME", "PROBE_COLUMNS", "PROBE_HEADERS", "PROBE_WIDTHS", "PROBE_WANTS_BROWSER"})
        qunsetenv(name);
}

// Each case starts without an active template, which the isLoaded checks for refused files rely
// on.
void TestPluginActivation::cleanup() { core_->templates().releaseTemplate(); }

// Each row fails at a different stage: the loader cannot open the file, the file is not a library,
// the entry point is missing, or the entry point stores nothing. The last row is a template file
// with a wrong field type.
void TestPluginActivation::unusableFilesLeaveNoTemplate_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("cause"); // what the message adds on its second line
    QTest::newRow("missing file") << ProbeLog::fixture(QStringLiteral("Missing.qtp"))
                                  << "Missing.qtp: cannot open shared object file: No such file or directory";
    QTest::newRow("not a library") << ProbeLog::fixture(QStringLiteral("NotALibrary.qtp"))
                                   << "NotALibrary.qtp: file too short";
    QTest::newRow("no CreatePlugin") << ProbeLog::fixture(QStringLiteral("NoCreate.qtp"))
                                     << "NoCreate.qtp: undefined symbol: CreatePlugin";
    QTest::newRow("CreatePlugin stores nothing") << ProbeLog::fixture(QStringLiteral("NullCreate.qtp"))
                                                 << "CreatePlugin stored no object";
    const QString broken = TestEnvironment::freshFolder(QStringLiteral("broken")) + "/Broken.qtpj";
    TestEnvironment::writeFile(broken, "{\"format\": 1, \"name\": \"Shop\",\n \"records\": 5, \"columns\": []}");
    // The cause names the file, the line and the field, here "records" given as a number instead
    // of a quoted text.
    QTest::newRow("template file with a wrong field") << broken << "Broken.qtpj, line 2: records: must be a text in quotes";
}

void TestPluginActivation::unusableFilesLeaveNoTemplate()
{
    QFETCH(QString, file);
    QFETCH(QString, cause);
    // A template is active first, so the test can show that a failed load drops it too.
    core_->loadtemplate(probe());
    QVERIFY(core_->templates().active());
    fixture_->notices.clearMessages();
    core_->loadtemplate(file);
    const QStringList messages = fixture_->notices.messages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].section(u'\n', 0, 0), QStringLiteral("Not a valid QTPL file!"));
    // Checked with endsWith because the loader's message may put the full path before the file
    // name.
    QVERIFY2(messages[0].section(u'\n', 1).endsWith(cause), qPrintable(messages[0]));
    QVERIFY(!core_->templates().active()); // the previous template is gone too
    // A refused library must not stay loaded in the process.
    QVERIFY(!ProbeLog::isLoaded(file));
}

void TestPluginActivation::activationNamesTheWindowAndShapesTheGrid()
{
    // A non-ASCII name checks that the text keeps its characters all the way into the caption and
    // status panel.
    qputenv("PROBE_NAME", "Shop Ωμέγα");
    qputenv("PROBE_HEADERS", "Name|City|Phone");
    // The third width is empty, so column 2 gets the default of 100, as checked below.
    qputenv("PROBE_WIDTHS", "150|80|");
    core_->state.setControlMemo(QStringLiteral("something else"));
    // Memo and page are set to other values, so the checks show that activation replaces them.
    core_->state.showPage(FormState::DataPage);
    core_->loadtemplate(probe());
    QVERIFY(fixture_->notices.messages().isEmpty());
    // The caption is CaptionPrefix, then " Template: ", the name, " created by ", the author and
    // the note in brackets.
    const QString title = CaptionPrefix + " Template: Shop Ωμέγα created by Test Author [a probe]";
    QCOMPARE(core_->state.caption(), title);
    QCOMPARE(core_->state.statusPanel(1), QStringLiteral("Shop Ωμέγα"));
    QCOMPARE(core_->state.statusPanel(3), title);
    QCOMPARE(core_->state.statusLine(), pages_.url("/start").toString());
    QCOMPARE(core_->state.pluginHomeHint(), pages_.url("/start").toString());
    QCOMPARE(core_->state.page(), int(FormState::WebPage));
    QCOMPARE(core_->state.controlMemo(), QStringLiteral("EXTRA DATA..."));
    GridModel &lv = *core_->lv;
    QVERIFY(lv.columnCount() >= 3);
    QCOMPARE(lv.columnCaption(0), QStringLiteral("Name"));
    QCOMPARE(lv.columnCaption(2), QStringLiteral("Phone"));
    QCOMPARE(lv.columnWidth(0), 150);
    QCOMPARE(lv.columnWidth(1), 80);
    QCOMPARE(lv.columnWidth(2), 100);
    QVERIFY(WaitForBrowser(*core_->WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    QCOMPARE(core_->WB->LocationURL(), pages_.url("/start").toString());
}

void TestPluginActivation::updateCheck_data()
{
    // The probe file's own date as a yyyyMMdd stamp. Only a strictly later stamp from the site
    // counts as an update, here the next day.
    const QString stamp = DateStamp(FileDate(ProbeLog::fixture(QStringLiteral("ScriptedProbe.qtp"))));
    const QString nextDay = QDate::fromString(stamp, QStringLiteral("yyyyMMdd")).addDays(1).toString("yyyyMMdd");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("update");
    // A leading space and a trailing line break around the stamp are tolerated.
    QTest::newRow("space, next day, line break") << " " + nextDay + "\n" << true;
    QTest::newRow("same day") << stamp << false;
    QTest::newRow("letters") << "abcdefgh" << false;
    QTest::newRow("earlier") << "19991231" << false;
}

void TestPluginActivation::updateCheck()
{
    QFETCH(QString, body);
    QFETCH(bool, update);
    maker_.setTemplateDate(QStringLiteral("ScriptedProbe.qtp"), body, QStringLiteral("text/plain; charset=utf-8"));
    // The timer is stopped and the button shown first, so the checks below can only pass if
    // activation set both states itself.
    core_->Timer.stop();
    core_->state.setUpdatePluginVisible(true); // hidden again by every activation
    core_->loadtemplate(probe());
    QCOMPARE(core_->state.updatePluginHint(), core_->makerSite().address + "templates/ScriptedProbe.qtp");
    QCOMPARE(core_->state.updatePluginVisible(), update);
    QCOMPARE(core_->Timer.isActive(), update);
    if (update) {
        const QString stamp = DateStamp(FileDate(probe()));
        QCOMPARE(fixture_->notices.messages(),
                 QStringList{"There is an update for this plugin:\n" + core_->makerSite().address
                             + "templates/ScriptedProbe.qtp\nDatestamps: " + stamp + " f-w " + body});
    } else {
        QVERIFY(fixture_->notices.messages().isEmpty());
    }
}

// The site accepts the connection but never answers. Activation still succeeds, showing no update
// and no notice, after waiting between 4.9 and 9 seconds.
void TestPluginActivation::unreachableSiteReportsNoUpdate()
{
    // A site that accepts the connection and never answers.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const QString folder = TestEnvironment::freshFolder(QStringLiteral("silent")) + QLatin1Char('/');
    QFile ini(folder + "index.ini");
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The MakerSite entry in a fresh index.ini sends the update check to the silent server once
    // the program folder points here.
    ini.write(QStringLiteral("[Application]\nMakerSite=http://localhost:%1/\n").arg(silent.serverPort()).toUtf8());
    ini.close();
    const QString previous = ProgramFolder;
    core_->setProgramFolder(folder);
    QElapsedTimer clock;
    clock.start();
    core_->loadtemplate(probe());
    const qint64 took = clock.elapsed();
    // Restored before any check, because a failing QVERIFY returns at once and would leave the
    // other cases on the silent site.
    core_->setProgramFolder(previous);
    QVERIFY(core_->templates().active());
    QVERIFY(!core_->state.updatePluginVisible());
    QVERIFY(fixture_->notices.messages().isEmpty());
    QVERIFY2(took >= 4900 && took < 9000, qPrintable(QString::number(took)));
    core_->wb2->Stop();
}

// A library that wants a browser gets one of two calls, chosen by an exact, case-sensitive match
// on "QX-ML". With wants set to 0, no browser call is made at all.
void TestPluginActivation::lentBrowser_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("wants");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("QX-ML gets the assistant") << "QX-ML" << "1" << QStringList{"SetAssistBrowser"};
    QTest::newRow("letter case counts") << "qx-ml" << "1" << QStringList{"SetBrowser"};
    QTest::newRow("others get the working browser") << "Shop" << "1" << QStringList{"SetBrowser"};
    QTest::newRow("no browser wanted") << "QX-ML" << "0" << QStringList{};
}

void TestPluginActivation::lentBrowser()
{
    QFETCH(QString, name);
    QFETCH(QString, wants);
    QFETCH(QStringList, calls);
    qputenv("PROBE_NAME", name.toUtf8());
    qputenv("PROBE_WANTS_BROWSER", wants.toUtf8());
    core_->loadtemplate(probe());
    // Keeps only the probe events naming a browser call, in the order they were made.
    QStringList browserCalls = ProbeLog::events().filter(QStringLiteral("Browser"));
    QCOMPARE(browserCalls, calls);
}

// Loading the same file again is not short-cut: each load asks the maker's site once.
void TestPluginActivation::sameFileTwiceChecksAgain()
{
    const int before = maker_.templateDateQueries(QStringLiteral("ScriptedProbe.qtp"));
    core_->loadtemplate(probe());
    core_->loadtemplate(probe());
    QVERIFY(core_->templates().active());
    QCOMPARE(maker_.templateDateQueries(QStringLiteral("ScriptedProbe.qtp")), before + 2);
}

// A column count outside 1 to 254, or a width that is not a number, makes the template be refused
// with that cause.
void TestPluginActivation::refusedTemplateIsNeverUsed_data()
{
    QTest::addColumn<QByteArray>("columns");
    QTest::addColumn<QByteArray>("widths");
    QTest::addColumn<QString>("cause");
    QTest::newRow("a template reporting no column")
        << QByteArray("0") << QByteArray("100|") << "The template reports 0 columns; a template has 1 to 254.";
    QTest::newRow("a template reporting 255 columns")
        << QByteArray("255") << QByteArray("100|") << "The template reports 255 columns; a template has 1 to 254.";
    QTest::newRow("a template reporting 300 columns")
        << QByteArray("300") << QByteArray("100|") << "The template reports 300 columns; a template has 1 to 254.";
    QTest::newRow("a template with a width that is not a number")
        << QByteArray("2") << QByteArray("100|wide|") << "Column width \"wide\" is not a number.";
}

// Refused with the cause, and let go: a capture with it would fill the
// wrong number of columns.
void TestPluginActivation::refusedTemplateIsNeverUsed()
{
    QFETCH(QByteArray, columns);
    QFETCH(QByteArray, widths);
    QFETCH(QString, cause);
    // Two headers are given, so only the column count or the widths make the difference between
    // the rows.
    qputenv("PROBE_COLUMNS", columns);
    qputenv("PROBE_HEADERS", "A|B");
    qputenv("PROBE_WIDTHS", widths);
    core_->loadtemplate(probe());
    QCOMPARE(fixture_->notices.messages(), QStringList{"Not a valid QTPL file!\n" + cause});
    QVERIFY(!core_->templates().active());
    // The refused library is unloaded, not kept.
    QVERIFY(!ProbeLog::isLoaded(probe()));
    QVERIFY(!core_->state.caption().contains(QStringLiteral("Template:")));

    fixture_->notices.clearMessages();
    // With no template active, a capture only reports that and leaves the run badge off.
    core_->capture().acCaptureExecute();
    QCOMPARE(fixture_->notices.messages(), QStringList{"No template currently selected!"});
    QVERIFY(!core_->state.runBadge());
}

void TestPluginActivation::pluginIsOKWithoutTemplate()
{
    // Without a template the check fails and also posts the notice.
    QVERIFY(!core_->PluginIsOK());
    QCOMPARE(fixture_->notices.messages(), QStringList{"No template currently selected!"});
    core_->loadtemplate(probe());
    fixture_->notices.clearMessages();
    QVERIFY(core_->PluginIsOK());
    QVERIFY(fixture_->notices.messages().isEmpty());
}

// A template file goes through the same steps as a library: window texts,
// grid, start page, update check by its file name; and what it finds wrong
// on a page reaches the window's message.
void TestPluginActivation::templateFileActivatesLikeALibrary()
{
    // The template file gives a start page, a records selector, two columns (the second one the
    // key) and a 500 ms wait timeout.
    const QString file = TestEnvironment::freshFolder(QStringLiteral("file-template")) + "/Shop.qtpj";
    QVERIFY(TestEnvironment::writeFile(
        file, QStringLiteral("{\"format\": 1, \"name\": \"Shop Ωμέγα\", \"author\": \"Tests\", \"note\": \"a file\",\n"
                             " \"start\": \"%1\", \"records\": \"li.shop\",\n"
                             " \"columns\": [{\"caption\": \"Name\", \"width\": 150}, {\"caption\": \"City\", \"key\": true}],\n"
                             " \"wait\": {\"timeoutMs\": 500}}")
                  .arg(pages_.url("/start").toString())
                  .toUtf8()));
    const int queries = maker_.templateDateQueries(QStringLiteral("Shop.qtpj"));
    core_->loadtemplate(file);
    QVERIFY(core_->templates().active());
    QVERIFY(fixture_->notices.messages().isEmpty());
    QCOMPARE(core_->state.caption(), CaptionPrefix + " Template: Shop Ωμέγα created by Tests [a file]");
    QCOMPARE(core_->state.updatePluginHint(), core_->makerSite().address + "templates/Shop.qtpj");
    // The update check uses the template file's own name, once per load.
    QCOMPARE(maker_.templateDateQueries(QStringLiteral("Shop.qtpj")), queries + 1);
    QCOMPARE(core_->lv->columnCaption(1), QStringLiteral("City"));
    QCOMPARE(core_->lv->columnWidth(0), 150);
    QVERIFY(WaitForBrowser(*core_->WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    QCOMPARE(core_->WB->LocationURL(), pages_.url("/start").toString());

    // Wraps the current document so ExtractData can read it; it is released right after use.
    HostDocument *document = new HostDocument(core_->WB);
    // The "li.shop" selector matches nothing on the start page, so nothing is extracted.
    QCOMPARE(QString::fromUtf16(core_->templates().active()->Instance()->ExtractData(document)), QString());
    document->Release();
    // The notice names the file, the selector and the page address.
    QCOMPARE(fixture_->notices.messages(),
             QStringList{"Shop.qtpj: the records selector \"li.shop\" matches nothing on " + pages_.url("/start").toString()
                         + ". Nothing was captured from that page."});
}

QTEST_MAIN(TestPluginActivation)
#include "tst_plugin_activation.moc"
