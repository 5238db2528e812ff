// The program update check against a stand-in of the maker's site, the two
// downloads through the browser's save prompt, and the ticks that make the
// template button's caption alternate.
#include "CoreUnderTest.h"
#include "MakerSiteServer.h"

#include "app/SubsystemTexts.h"
#include "online/DownloadPrompt.h"
#include "online/ProgramUpdateCheck.h"
#include "online/UpdateDownloads.h"
#include "online/UpdatePluginBlink.h"
#include "plugins/PluginText.h"

#include <httplib.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QWebEngineProfile>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {
// Served for /vintrasetup.exe and expected back, byte for byte, in the saved file.
const QByteArray SetupBytes("MZ stand-in of the setup program\n");
// Binary, as a template library is: the browser saves it rather than show it.
const QByteArray TemplateBytes("\x7F" "ELF\x02\x01\x01\0\0\0 stand-in of a newer template\0", 40);

// Moves a yyyyMMdd stamp by the given days; an unparseable stamp gives an invalid date and so an
// empty string.
QString dayAfter(const QString &stamp, int days)
{
    return QDate::fromString(stamp, QStringLiteral("yyyyMMdd")).addDays(days).toString(QStringLiteral("yyyyMMdd"));
}

// The notice expected when the site reports a newer build: the site address followed by "...",
// then the local stamp and the site's answer joined by " f-w ".
QString upgradeMessage(const QString &base, const QString &local, const QString &remote)
{
    return QStringLiteral("\nUPGRADE WARNING\nThis software has been updated.\n"
                          "Please download the newer file at your earliest\nconvenience from: ")
           + base + QStringLiteral("...\n\nOr click on the button on my left...\n\n") + local + QStringLiteral(" f-w ")
           + remote;
}


// Empty while the file is missing or unreadable, so the QTRY check keeps polling until the
// download has been written.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

// Exercises the update check, the two update downloads and the update button's caption ticks, each
// against a CoreUnderTest and the local maker's site.
class TestProgramUpdate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Empties the request log, so counts such as the single progdate.php request cover only the
    // current test.
    void init() { site_.http().clearRequests(); }
    void siteAnswers_data();
    void siteAnswers();
    void answersThatAreNoDateSaySo_data();
    void answersThatAreNoDateSaySo();
    void unreachableSiteSaysWhy();
    void silentSiteEndsTheWaitAtTheDeadline();
    void distribWithBackslashes();
    void downloadsAreSavedWhereTheUserSays_data();
    void downloadsAreSavedWhereTheUserSays();
    void cancelledDownloadSavesNothing();
    void downloadThatCannotStart_data();
    void downloadThatCannotStart();
    void captionAlternatesWithTheFileStem_data();
    void captionAlternatesWithTheFileStem();
    void firstTickStopsTheTimer();

private:
    MakerSiteServer site_;
    // The folder whose files the site serves as templates; it holds Newer.qtp.
    QString templates_;
    // Read by the silent handler on the server's thread and set on the main thread, hence atomic.
    std::atomic<bool> stopping_{false};
};

void TestProgramUpdate::initTestCase()
{
    TestEnvironment::quietEngineMessages();
    templates_ = TestEnvironment::freshFolder(QStringLiteral("maker-templates"));
    // The template file has to exist before serveTemplates and start, since the download test
    // fetches templates/Newer.qtp.
    QFile newer(templates_ + "/Newer.qtp");
    QVERIFY(newer.open(QIODevice::WriteOnly));
    newer.write(TemplateBytes);
    newer.close();
    site_.serveTemplates(templates_);
    site_.http().get("/vintrasetup.exe", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(SetupBytes.toStdString(), "application/octet-stream");
    });
    // Holds the answer for up to 20 seconds in 20 ms steps, well past the check's own 5-second
    // wait, and returns early once stopping_ is set.
    site_.http().get("/silent/progdate.php", [this](const httplib::Request &, httplib::Response &res) {
        for (int waited = 0; waited < 20000 && !stopping_; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        res.set_content("29991231", "text/html");
    });
    site_.start();
}

void TestProgramUpdate::cleanupTestCase()
{
    // Set before stop(), so a handler that is still waiting returns and the server can shut down.
    stopping_ = true;
    site_.http().stop();
}

void TestProgramUpdate::siteAnswers_data()
{
    // The rows are built from the local stamp, so they follow whatever the build reports.
    const QString local = ProgramUpdateCheck::LocalDateStamp();
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("newer");
    QTest::newRow("a later build") << dayAfter(local, 1) << true;
    QTest::newRow("the same date") << local << false;
    QTest::newRow("an earlier build") << dayAfter(local, -1) << false;
    // Blanks, tabs and line breaks around the date are ignored, so this row counts as newer.
    QTest::newRow("blanks, tabs and line breaks around") << " \t" + dayAfter(local, 1) + "\r\n\t " << true;
}

void TestProgramUpdate::siteAnswers()
{
    QFETCH(QString, body);
    QFETCH(bool, newer);
    CoreUnderTest core(QStringLiteral("answers"), site_.base());
    site_.setProgramDate(body);
    CaptionPrefix = QStringLiteral("Vintra - ");
    // A caption is set here to show whether the check overwrites it.
    core->state.setCaption(QStringLiteral("before"));

    ProgramUpdateCheck(core->updateView, core.notices, core->makerSite(), *core->wb2, updateTexts()).btnUpgradeClick();

    QCOMPARE(site_.http().countRequests("/progdate.php"), 1);
    // The download address is the base followed by vintrasetup.exe, whatever the answer.
    QCOMPARE(core->state.updateProgHint(), site_.base() + "vintrasetup.exe");
    // The download button shows only for a later date; the same date or an earlier one counts as
    // up to date.
    QCOMPARE(core->state.updateProgVisible(), newer);
    const QStringList messages = core.notices.messages();
    QCOMPARE(messages.size(), 1);
    if (newer) {
        // The site's text is shown as the page holds it.
        const QString received =
            EvaluateToText(*core->wb2, QStringLiteral("document.body ? document.body.innerHTML : ''"));
        // The second browser holds the site's answer as a page, and the notice must quote it as
        // the page has it, after the local stamp.
        QVERIFY(received.contains(dayAfter(ProgramUpdateCheck::LocalDateStamp(), 1)));
        QCOMPARE(messages.first(), upgradeMessage(site_.base(), ProgramUpdateCheck::LocalDateStamp(), received));
        QCOMPARE(core->state.caption(), QStringLiteral("before"));
    } else {
        QCOMPARE(messages.first(), QStringLiteral("Your software is up to date!"));
        // The caption is CaptionPrefix followed by " - No online upgrades detected...", which with
        // "Vintra - " gives the doubled space seen here.
        QCOMPARE(core->state.caption(), QStringLiteral("Vintra -  - No online upgrades detected..."));
    }
}

void TestProgramUpdate::answersThatAreNoDateSaySo_data()
{
    const QString later = dayAfter(ProgramUpdateCheck::LocalDateStamp(), 1);
    QTest::addColumn<QString>("distrib");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("cause"); // QUERY stands for the query's address
    // Only a bare yyyyMMdd answer counts: a date inside markup, a dashed form and an empty answer
    // are each rejected, with the answer quoted.
    QTest::newRow("a date inside markup is not read")
        << QString() << "<b>" + later + "</b>" << "the answer of QUERY is not a date: \"<b>" + later + "</b>\".";
    QTest::newRow("another date form is not read")
        << QString() << QStringLiteral("2099-12-31") << QStringLiteral("the answer of QUERY is not a date: \"2099-12-31\".");
    QTest::newRow("an empty answer is no date")
        << QString() << QString() << QStringLiteral("the answer of QUERY is not a date: \"\".");
    // With Distrib "missing/" the query goes to a path the site does not serve, so the cause is
    // the 404 status, not the body.
    QTest::newRow("a page the site does not have gives its status")
        << QStringLiteral("missing/") << later << QStringLiteral("QUERY answered with the HTTP status 404.");
}

void TestProgramUpdate::answersThatAreNoDateSaySo()
{
    QFETCH(QString, distrib);
    QFETCH(QString, body);
    QFETCH(QString, cause);
    // The third argument adds a Distrib line to index.ini; it sets the folder in front of
    // progdate.php, and an empty value keeps the site root.
    CoreUnderTest core(QStringLiteral("no-date"), site_.base(), "Distrib=" + distrib.toUtf8() + "\n");
    site_.setProgramDate(body);
    CaptionPrefix = QStringLiteral("Vintra - ");
    core->state.setCaption(QStringLiteral("before"));
    // A failed check leaves the button hidden and the caption as it was.
    ProgramUpdateCheck(core->updateView, core.notices, core->makerSite(), *core->wb2, updateTexts()).CheckForProgUpdates();

    // Not knowing is never "up to date".
    cause.replace(QStringLiteral("QUERY"), ProgramUpdateCheck::QueryAddress(site_.base(), distrib));
    QCOMPARE(core.notices.messages(), QStringList{"Could not check for updates: " + cause});
    QVERIFY(!core->state.updateProgVisible());
    QCOMPARE(core->state.caption(), QStringLiteral("before"));
}

void TestProgramUpdate::unreachableSiteSaysWhy()
{
    // A base address on which nothing listens, so the connection is refused at once.
    const QString base = TestEnvironment::closedPortBase();
    CoreUnderTest core(QStringLiteral("unreachable"), base);
    QElapsedTimer clock;
    clock.start();
    ProgramUpdateCheck(core->updateView, core.notices, core->makerSite(), *core->wb2, updateTexts()).CheckForProgUpdates();
    // A refused connection must be reported well within the 9 seconds allowed, rather than after a
    // timeout.
    QVERIFY2(clock.elapsed() < 9000, qPrintable(QString::number(clock.elapsed())));
    const QStringList messages = core.notices.messages();
    QCOMPARE(messages.size(), 1);
    // The cause names the query address, then the network error in parentheses, which must include
    // CONNECTION_REFUSED.
    QVERIFY2(messages.first().startsWith("Could not check for updates: " + base + "progdate.php?prog=self cannot be reached ("),
             qPrintable(messages.first()));
    QVERIFY2(messages.first().contains(QLatin1String("CONNECTION_REFUSED")), qPrintable(messages.first()));
    QVERIFY(!core->state.updateProgVisible());
}

void TestProgramUpdate::silentSiteEndsTheWaitAtTheDeadline()
{
    // The site takes the request and never answers while the check waits.
    CoreUnderTest core(QStringLiteral("silent"), site_.base(), "Distrib=silent/\n");
    QElapsedTimer clock;
    clock.start();
    ProgramUpdateCheck(core->updateView, core.notices, core->makerSite(), *core->wb2, updateTexts()).CheckForProgUpdates();
    // The silent handler holds on for up to 20 seconds, yet the check gives up at its 5-second
    // deadline, inside the 9 seconds allowed.
    QVERIFY2(clock.elapsed() < 9000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(core.notices.messages(), QStringList{"Could not check for updates: " + site_.base()
                                                  + "silent/progdate.php?prog=self did not answer within 5 seconds."});
    QVERIFY(!core->state.updateProgVisible());
}

void TestProgramUpdate::distribWithBackslashes()
{
    // Backslashes in Distrib are kept in the query address but turned into slashes in the download
    // address.
    QCOMPARE(ProgramUpdateCheck::QueryAddress("http://m/", "partners\\acme\\"),
             QStringLiteral("http://m/partners\\acme\\progdate.php?prog=self"));
    QCOMPARE(ProgramUpdateCheck::DownloadAddress("http://m/", "partners\\acme\\"),
             QStringLiteral("http://m/partners/acme/vintrasetup.exe"));

    CoreUnderTest core(QStringLiteral("distrib"), site_.base(), "Distrib=partners\\acme\\\n");
    ProgramUpdateCheck(core->updateView, core.notices, core->makerSite(), *core->wb2, updateTexts()).CheckForProgUpdates();
    // The hint the check stores is the slash form of the download address.
    QCOMPARE(core->state.updateProgHint(), site_.base() + "partners/acme/vintrasetup.exe");
    // The query went out with its backslashes, not as the download's slashes.
    std::string target;
    for (const auto &request : site_.http().requests())
        if (request.target.find("progdate.php") != std::string::npos)
            target = request.target;
    QVERIFY2(!target.empty(), "no date query reached the site");
    QVERIFY2(target.find("partners/acme/") == std::string::npos, target.c_str());
    // The backslashes may arrive escaped as %5C or raw; either is accepted.
    QVERIFY2(target.find("%5C") != std::string::npos || target.find('\\') != std::string::npos, target.c_str());
}

void TestProgramUpdate::downloadsAreSavedWhereTheUserSays_data()
{
    QTest::addColumn<bool>("program"); // else the template
    QTest::newRow("program") << true;
    QTest::newRow("template") << false;
}

void TestProgramUpdate::downloadsAreSavedWhereTheUserSays()
{
    QFETCH(bool, program);
    CoreUnderTest core(QStringLiteral("download"), site_.base());
    // The path the prompt callback returns, in a folder created for this test.
    const QString chosen = TestEnvironment::freshFolder(QStringLiteral("chosen")) + "/saved.bin";
    QStringList proposed;
    // Each proposed path is recorded, and the answer is always chosen, as if the user had picked
    // that file.
    DownloadPrompt prompt(core->WB->page()->profile(), [&](const QString &path) {
        proposed << path;
        return chosen;
    });
    FormState &state = core->state;
    // Takes the same timer the blink uses, which is why the template download below checks that it
    // has stopped.
    UpdateDownloads downloads(core->updateView, core.notices, *core->WB, core->Timer, updateTexts());

    if (program) {
        state.setUpdateProgHint(site_.base() + "vintrasetup.exe");
        state.setUpdateProgVisible(true);
        downloads.btnupdateprogClick();
        QVERIFY(!state.updateProgVisible());
        QCOMPARE(core.notices.messages(), QStringList{"Attempting to download your update: \n" + site_.base()
                                               + "vintrasetup.exe\nPlease save the file to a temporary folder..."});
    } else {
        state.setUpdatePluginHint(site_.base() + "templates/Newer.qtp");
        state.setUpdatePluginVisible(true);
        // Started, so the check below proves that the template click stops the timer.
        core->Timer.start();
        downloads.btnUpdatepluginClick();
        QVERIFY(!state.updatePluginVisible());
        QVERIFY(!core->Timer.isActive());
        QCOMPARE(core.notices.messages(),
                 QStringList{"Attempting to download plugin: \n" + site_.base()
                             + "templates/Newer.qtp\nPlease save this file to the Vintra folder,\n"
                               "or to a folder where you may easily find it again..."});
    }
    const QByteArray expected = program ? SetupBytes : TemplateBytes;
    // Polls for up to 10 seconds, since the download finishes asynchronously.
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(chosen), expected, 10000);
    QCOMPARE(proposed.size(), 1);
    // The prompt proposes a path ending in the file name from the address.
    QVERIFY(proposed.first().endsWith(program ? "/vintrasetup.exe" : "/Newer.qtp"));
    // Saved, never run or loaded.
    QVERIFY(!(QFileInfo(chosen).permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther)));
    QVERIFY(!core->templates().active());
}

void TestProgramUpdate::cancelledDownloadSavesNothing()
{
    CoreUnderTest core(QStringLiteral("cancel"), site_.base());
    int asked = 0;
    // An empty answer cancels the save.
    DownloadPrompt prompt(core->WB->page()->profile(), [&](const QString &) {
        ++asked;
        return QString();
    });
    core->state.setUpdateProgHint(site_.base() + "vintrasetup.exe");
    UpdateDownloads(core->updateView, core.notices, *core->WB, core->Timer, updateTexts()).btnupdateprogClick();
    QTRY_COMPARE_WITH_TIMEOUT(asked, 1, 10000);
    // Idles 500 ms, so that a save going ahead despite the cancel would have time to write the
    // file.
    WaitUntil([] { return false; }, QDeadlineTimer(500));
    // ProposedPath gives the path the file would have been offered at; nothing exists there.
    QVERIFY(!QFile::exists(DownloadPrompt::ProposedPath(QStringLiteral("vintrasetup.exe"))));
}

void TestProgramUpdate::downloadThatCannotStart_data()
{
    QTest::addColumn<bool>("program");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("failure");
    // A host with a space and an unmatched "[" makes an invalid address, so the download cannot
    // start.
    const QString bad = QStringLiteral("http://exa mple[/vintrasetup.exe");
    // For the program the failure quotes the address; for a template it does not, including when
    // no address was set.
    QTest::newRow("program") << true << bad << "Can't download! Please do it manually\nfrom our web site, file:" + bad;
    QTest::newRow("template") << false << bad << QStringLiteral("Can't download this plugin!");
    QTest::newRow("template, no address") << false << QString() << QStringLiteral("Can't download this plugin!");
}

void TestProgramUpdate::downloadThatCannotStart()
{
    QFETCH(bool, program);
    QFETCH(QString, address);
    QFETCH(QString, failure);
    CoreUnderTest core(QStringLiteral("no-start"), site_.base());
    UpdateDownloads downloads(core->updateView, core.notices, *core->WB, core->Timer, updateTexts());
    if (program) {
        core->state.setUpdateProgHint(address);
        downloads.btnupdateprogClick();
    } else {
        core->state.setUpdatePluginHint(address);
        downloads.btnUpdatepluginClick();
    }
    const QStringList messages = core.notices.messages();
    // Two notices: the "Attempting to download" one, then the failure.
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.last(), failure);
}

void TestProgramUpdate::captionAlternatesWithTheFileStem_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("shown");
    // The caption shows the part of the name after the last slash and before the first dot that
    // follows it, cut to 18 characters, plus "...". "AVeryLongTemplateFileName" keeps its first
    // 18, "AVeryLongTemplateF"; "ABCDEFGHIJKLMNOPQR" is exactly 18 and stays whole.
    QTest::newRow("long stem") << "http://m/templates/AVeryLongTemplateFileName.qtp"
                               << QStringLiteral("AVeryLongTemplateF...");
    QTest::newRow("18 characters") << "http://m/templates/ABCDEFGHIJKLMNOPQR.qtp"
                                   << QStringLiteral("ABCDEFGHIJKLMNOPQR...");
    QTest::newRow("short stem") << "http://m/templates/Demo.qtp" << QStringLiteral("Demo...");
    // Without a slash the whole hint is searched, so "Plain.Name.qtp" gives "Plain"; a dot before
    // the last slash, as in "m.example" or "x.y", is ignored.
    QTest::newRow("no slash") << QStringLiteral("Plain.Name.qtp") << QStringLiteral("Plain...");
    QTest::newRow("no dot") << QStringLiteral("http://m/templates/NoDot") << QStringLiteral("NoDot...");
    QTest::newRow("dot only before the slash") << QStringLiteral("http://m.example/x.y/Name")
                                               << QStringLiteral("Name...");
    QTest::newRow("neither") << QStringLiteral("Bare") << QStringLiteral("Bare...");
}

void TestProgramUpdate::captionAlternatesWithTheFileStem()
{
    QFETCH(QString, hint);
    QFETCH(QString, shown);
    CoreUnderTest core(QStringLiteral("stem"), site_.base());
    FormState &state = core->state;
    state.setUpdatePluginHint(hint);
    // TimerTimer is driven by hand here; no timer signal is connected, so only the explicit calls
    // tick.
    UpdatePluginBlink blink(core->updateView, core->Timer, updateTexts());

    core->Timer.start();
    blink.TimerTimer(); // the first tick only stops the timer
    QVERIFY(!core->Timer.isActive());
    QVERIFY(blink.firstTickDone());
    QCOMPARE(state.updatePluginCaption(), QStringLiteral("Update this plugin?"));

    // After the first tick, each call flips between the stem and the question, and the timer keeps
    // running.
    core->Timer.start();
    blink.TimerTimer();
    QCOMPARE(state.updatePluginCaption(), shown);
    blink.TimerTimer();
    QCOMPARE(state.updatePluginCaption(), QStringLiteral("Update this plugin?"));
    blink.TimerTimer();
    QCOMPARE(state.updatePluginCaption(), shown);
    QVERIFY(core->Timer.isActive());
}

void TestProgramUpdate::firstTickStopsTheTimer()
{
    CoreUnderTest core(QStringLiteral("ticks"), site_.base());
    FormState &state = core->state;
    state.setUpdatePluginHint(site_.base() + "templates/Newer.qtp");
    UpdatePluginBlink blink(core->updateView, core->Timer, updateTexts());
    // Connected, so the timer's own ticks reach the blink, unlike in the hand-driven test above.
    connect(&core->Timer, &QTimer::timeout, this, [&blink] { blink.TimerTimer(); });

    // A template with an update before the first tick: no alternation.
    core->Timer.start();
    // Polls for up to 5 seconds for the real first tick, which stops the timer and leaves the
    // caption at the question.
    QTRY_VERIFY_WITH_TIMEOUT(!core->Timer.isActive(), 5000);
    QCOMPARE(state.updatePluginCaption(), QStringLiteral("Update this plugin?"));

    // Started again, as by a later template load: it alternates every second.
    core->Timer.start();
    // The stem of templates/Newer.qtp is "Newer", so the caption shows "Newer..." and then the
    // question again, each within 5 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(state.updatePluginCaption(), QStringLiteral("Newer..."), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(state.updatePluginCaption(), QStringLiteral("Update this plugin?"), 5000);
    QVERIFY(core->Timer.isActive());
}

QTEST_MAIN(TestProgramUpdate)
#include "tst_program_update.moc"
