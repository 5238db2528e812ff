// The prepared bug-report e-mail as the desktop receives it, and the link to
// the maker's web site.
#include "CoreUnderTest.h"
#include "MakerSiteServer.h"

#include "app/SubsystemTexts.h"
#include "online/BugReport.h"
#include "plugins/PluginText.h"

#include <QDesktopServices>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

// Stands in for the desktop's mail program.
class MailCatcher : public QObject {
    Q_OBJECT
public:
    // Every mailto address handed to the desktop during a test, in the order it was opened; init
    // empties it, so each test sees only its own addresses.
    QList<QUrl> opened;
public slots:
    // Qt invokes this slot by the name given to QDesktopServices::setUrlHandler, so its name and
    // its single const QUrl & parameter have to stay as they are.
    void open(const QUrl &url) { opened << url; }
};

namespace {
// Builds the body the report should carry once decoded. The template name follows "Extraction with
// ", and the application name is followed directly by "1.4." with nothing between, so the prefix
// "Vintra - " gives "Vintra - 1.4.".
QString expectedBody(const QString &templateName, const QString &applicationName)
{
    return QStringLiteral("Extraction with ") + templateName
           + QStringLiteral(" doesn't seem to be working. \n\nApplication name and version is ") + applicationName
           + QStringLiteral("1.4. Please fix it!\n\nGive details (and specific web pages if applicable).\n\n"
                            "Don't forget to leave your full name...");
}
}

// Drives BugReport directly against a CoreUnderTest, with mailto addresses caught in-process and
// the maker's site served by a local server.
class TestBugReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void withoutTemplateSaysSo();
    void namesWithDelimitersKeepTheBodyWhole_data();
    void namesWithDelimitersKeepTheBodyWhole();
    void websiteLoadsBehindTheGridPage();
    void desktopMailProgram_data();
    void desktopMailProgram();
    void desktopWithoutMailProgramShowsTheReportToSendByHand();

private:
    // Started once for the whole test case; its base address, which ends in a slash, is handed to
    // each CoreUnderTest as the maker's site.
    MakerSiteServer site_;
    MailCatcher mail_;
    // Holds the desktop setting for the whole run; tests that need a different setting build a
    // local DesktopMailSetting for their own scope.
    std::unique_ptr<TestEnvironment::DesktopMailSetting> desktop_;
};

void TestBugReport::initTestCase()
{
    TestEnvironment::quietEngineMessages();
    // Registered before any test runs, so every QDesktopServices::openUrl of a mailto address
    // reaches mail_ instead of the real desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &mail_, "open");
    // A desktop with a mail program, which the catcher above stands in for.
    desktop_ = std::make_unique<TestEnvironment::DesktopMailSetting>(true);
    // Pages have to be registered before start(), which is why this line comes first.
    site_.http().page("/", "<html><body>the maker's site</body></html>");
    site_.start();
}

void TestBugReport::cleanupTestCase()
{
    // Removes the routing to mail_ before the test object, and the catcher with it, is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    desktop_.reset();
}

void TestBugReport::init()
{
    mail_.opened.clear();
    // namesWithDelimitersKeepTheBodyWhole overwrites this global with each row's application name,
    // so it is set back before every test.
    CaptionPrefix = QStringLiteral("Vintra - ");
}

void TestBugReport::cleanup() {}

void TestBugReport::withoutTemplateSaysSo()
{
    CoreUnderTest core(QStringLiteral("no-template"), site_.base());
    // The plug-in provider returns nullptr, so the report has no template to name; it must say so
    // as a notice and open no mail at all.
    BugReport(core.notices, *core->WB, []() -> const TPlugin * { return nullptr; }, bugReportTexts()).acBugReportExecute();
    QCOMPARE(core.notices.messages(), QStringList{QStringLiteral("No plug-in has been loaded.")});
    QVERIFY(mail_.opened.isEmpty());
}

void TestBugReport::namesWithDelimitersKeepTheBodyWhole_data()
{
    QTest::addColumn<QString>("templateFile");
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("applicationName");
    // The rows put characters that carry meaning in a URL into the names: & separates query items,
    // # starts a fragment and % starts an escape. The decoded body comes back whole only if the
    // report escapes them.
    QTest::newRow("plain names") << QStringLiteral(VINTRA_BIN_DIR "/templates/DemoDirectory.qtp")
                                 << QStringLiteral("Demo Directory") << QStringLiteral("Vintra - ");
    QTest::newRow("template name with & # %") << QStringLiteral(ONLINE_FIXTURES_DIR "/OddName.qtp")
                                               << QStringLiteral("Q&A #1 100% sure") << QStringLiteral("Vintra - ");
    QTest::newRow("application name with & # % +") << QStringLiteral(VINTRA_BIN_DIR "/templates/DemoDirectory.qtp")
                                                   << QStringLiteral("Demo Directory")
                                                   << QStringLiteral("R&D #2 50%+ Harvester: ");
}

void TestBugReport::namesWithDelimitersKeepTheBodyWhole()
{
    QFETCH(QString, templateFile);
    QFETCH(QString, templateName);
    QFETCH(QString, applicationName);
    CoreUnderTest core(QStringLiteral("mail"), site_.base());
    const TPlugin plugin(templateFile);
    CaptionPrefix = applicationName;

    // The lambda captures plugin by reference, so plugin must outlive report; both live until the
    // end of this function.
    BugReport report(core.notices, *core->WB, [&plugin] { return &plugin; }, bugReportTexts());
    report.acBugReportExecute();
    // Both entry points are driven, and each is expected to open exactly one address, hence the
    // count of 2 below.
    report.itiBugItemClick();

    QCOMPARE(mail_.opened.size(), 2);
    QCOMPARE(mail_.opened.at(0), mail_.opened.at(1));
    const QUrl &address = mail_.opened.first();
    QCOMPARE(address.scheme(), QStringLiteral("mailto"));
    QCOMPARE(address.path(), BugReport::SupportAddress);
    // An unescaped # in a name would move the rest of the body into a fragment.
    QVERIFY(!address.hasFragment());
    const QUrlQuery query(address);
    // Exactly subject and body; an unescaped & would split the body into further items.
    QCOMPARE(query.queryItems().size(), 2);
    QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
             QStringLiteral("Your Vintra PlugIn doesn't work!"));
    QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
             expectedBody(templateName, applicationName));
    // With a mail program present, the report goes out by mail and leaves no notice.
    QVERIFY(core.notices.messages().isEmpty());
}

void TestBugReport::websiteLoadsBehindTheGridPage()
{
    CoreUnderTest core(QStringLiteral("website"), site_.base());
    // The grid page is shown first, so the last check can prove that loading the site did not
    // switch pages.
    core->state.showPage(FormState::DataPage);
    // An empty plug-in provider is passed; opening the maker's site does not consult it.
    BugReport(core.notices, *core->WB, {}, bugReportTexts()).itiWebsiteItemClick(site_.base());
    QVERIFY(WaitForBrowser(*core->WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    QCOMPARE(BodyText(*core->WB), QStringLiteral("the maker's site"));
    // Exactly one request for "/" reached the site.
    QCOMPARE(site_.http().countRequests("/"), 1);
    QCOMPARE(core->state.page(), int(FormState::DataPage));
}

void TestBugReport::desktopMailProgram_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("xdgMimeOnPath");
    QTest::addColumn<int>("expected");
    // Each row pairs the desktop setting, and whether xdg-mime can be found, with the answer
    // DesktopMailProgram must give: Named, None, or Unknown when there is nothing to ask.
    QTest::newRow("a desktop that names a mail program") << true << true << int(BugReport::MailProgram::Named);
    QTest::newRow("a desktop that names none") << false << true << int(BugReport::MailProgram::None);
    QTest::newRow("no xdg-mime to ask") << true << false << int(BugReport::MailProgram::Unknown);
}

void TestBugReport::desktopMailProgram()
{
    QFETCH(bool, named);
    QFETCH(bool, xdgMimeOnPath);
    QFETCH(int, expected);
    // Fails the test with a setup hint when xdg-mime is missing, since every row needs the real
    // tool.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty(),
             "xdg-mime is needed (xdg-utils, see scripts/setup-deps.sh)");
    TestEnvironment::DesktopMailSetting desktop(named);
    const QByteArray path = qgetenv("PATH");
    // The guard puts PATH back even when a failed QCOMPARE returns early, so later tests still
    // find their programs.
    auto restore = qScopeGuard([path] { qputenv("PATH", path); });
    // A fresh empty folder as the whole PATH hides xdg-mime, which is the Unknown case.
    if (!xdgMimeOnPath)
        qputenv("PATH", TestEnvironment::freshFolder(QStringLiteral("no-programs")).toUtf8());
    QCOMPARE(int(BugReport::DesktopMailProgram()), expected);
}

void TestBugReport::desktopWithoutMailProgramShowsTheReportToSendByHand()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty(),
             "xdg-mime is needed (xdg-utils, see scripts/setup-deps.sh)");
    // The opener exists, but nothing on the desktop takes mailto: addresses.
    TestEnvironment::DesktopMailSetting desktop(false);
    CoreUnderTest core(QStringLiteral("no-mail-program"), site_.base());
    const TPlugin plugin(QStringLiteral(ONLINE_FIXTURES_DIR "/OddName.qtp"));
    QStringList shown;
    // The last argument stands in for opening a mail: it receives the recipient and the full
    // message text, recorded here in that order.
    BugReport report(core.notices, *core->WB, [&plugin] { return &plugin; }, bugReportTexts(), {}, [&shown](const QString &to, const QString &message) {
        shown << to << message;
    });
    report.acBugReportExecute();
    QVERIFY(mail_.opened.isEmpty());
    // One call, recorded as two strings: the recipient, then the message.
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0), BugReport::SupportAddress);
    // The message starts with a Subject line and a blank line, then the body with the template
    // name unescaped.
    QVERIFY2(shown.at(1).startsWith(QStringLiteral("Subject: Your Vintra PlugIn doesn't work!\n\nExtraction with Q&A #1")),
             qPrintable(shown.at(1)));
}

QTEST_MAIN(TestBugReport)
#include "tst_bug_report.moc"
