// The program run without a window: `vintra --capture ...` as a script
// would run it, against the demo site served on this machine.
#include "MakerSiteServer.h"
#include "TestEnvironment.h"

#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include <csignal>

// Each test runs the vintra binary as a separate process and checks its exit code, its standard
// output and the files it writes.
class TestHeadless : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void capturesEveryPageIntoCsv();
    void workbookOutput();
    void failures_data();
    void failures();
    void interruptKeepsTheRows();
    void help();

private:
    QStringList demoArguments(const QString &out) const;
    int run(const QStringList &arguments, QByteArray *out = nullptr, int timeoutMs = 120000);

    DemoSiteServer demo_;
    QString folder_;
};

namespace {
const QString Vintra = QStringLiteral(VINTRA_BIN_DIR "/vintra");
const QString DemoTemplate = QStringLiteral(VINTRA_BIN_DIR "/templates/DemoDirectory.qtp");
}

void TestHeadless::initTestCase()
{
    demo_.start();
    folder_ = TestEnvironment::freshFolder(QStringLiteral("headless"));
}

QStringList TestHeadless::demoArguments(const QString &out) const
{
    return {QStringLiteral("--capture"), DemoTemplate, QStringLiteral("--start"),
            demo_.url(QStringLiteral("results-1.html")).toString(), QStringLiteral("--out"), out};
}

// The result is -1 if the process did not finish within timeoutMs (it is then killed) and -2 if it
// did not exit normally. Otherwise it is the process's exit code. Standard output is read only
// after the process ends.
int TestHeadless::run(const QStringList &arguments, QByteArray *out, int timeoutMs)
{
    QProcess vintra;
    vintra.start(Vintra, arguments);
    if (!vintra.waitForFinished(timeoutMs)) {
        vintra.kill();
        return -1;
    }
    if (out)
        *out = vintra.readAllStandardOutput();
    return vintra.exitStatus() == QProcess::NormalExit ? vintra.exitCode() : -2;
}


void TestHeadless::capturesEveryPageIntoCsv()
{
    const QString csv = folder_ + "/all.csv";
    QByteArray out;
    QCOMPARE(run(demoArguments(csv), &out), 0);
    // One progress line per page; the record repeated on page 2 is taken once.
    QCOMPARE(out.count("\npage "), 4);
    // Page 1 put 12 rows in the grid, and page 2 read 12 lines but added 11, giving 23.
    QVERIFY2(out.contains("page 2: 12 lines read, 11 rows added, 23 rows in grid"), out.constData());
    const QStringList lines = TestEnvironment::csvLines(csv);
    QCOMPARE(lines.size(), 1 + 42);
    QCOMPARE(lines.first(), QStringLiteral("\"Name\",\"City\",\"Phone\",\"Category\",\"E-mail\""));
    QVERIFY(lines.filter(QStringLiteral("\"Bäckerei Schön\",\"Wien\"")).size() == 1);
}

void TestHeadless::workbookOutput()
{
    const QString xlsx = folder_ + "/all.xlsx";
    // --max-pages 1 limits the run to the first page, hence 13 worksheet rows below.
    QCOMPARE(run(demoArguments(xlsx) << QStringLiteral("--max-pages") << QStringLiteral("1")), 0);
    QProcess reader;
    // Debian's python has the workbook reader the set-up installs.
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1]).active;"
                                 "print(ws.max_row); print(ws['A1'].value)"),
                  xlsx});
    QVERIFY(reader.waitForFinished(60000));
    const QStringList answer = QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'));
    QCOMPARE(answer.value(0), QStringLiteral("13")); // header and the first page's 12 rows
    QCOMPARE(answer.value(1), QStringLiteral("Name"));
}

void TestHeadless::failures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    // The server listens only to get a free local port, then closes, so the start URL refuses
    // connections.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QString closedUrl = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();
    const QString start = demo_.url(QStringLiteral("results-4.html")).toString();
    // Each failure has its own exit code: 1 for a bad argument value, 2 for a file that is not a
    // template, 3 for an unreachable start page and 4 for an output that cannot be written.
    QTest::newRow("wrong delay") << QStringList{"--capture", DemoTemplate, "--delay", "99"} << 1;
    QTest::newRow("not a template") << QStringList{"--capture", QStringLiteral(VINTRA_BIN_DIR "/index.ini")} << 2;
    QTest::newRow("start page unreachable") << QStringList{"--capture", DemoTemplate, "--start", closedUrl} << 3;
    // The output's folder does not exist, so the file cannot be created.
    QTest::newRow("output unwritable")
        << QStringList{"--capture", DemoTemplate, "--start", start, "--out", folder_ + "/missing/dir/x.csv"} << 4;
}

void TestHeadless::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QCOMPARE(run(arguments), exitCode);
}

// A 3-second delay between pages leaves time to interrupt after page 1 is reported and before page
// 2 is read.
void TestHeadless::interruptKeepsTheRows()
{
    const QString csv = folder_ + "/interrupted.csv";
    QProcess vintra;
    vintra.start(Vintra, demoArguments(csv) << QStringLiteral("--delay") << QStringLiteral("3"));
    QVERIFY(vintra.waitForStarted());
    QByteArray out;
    QDeadlineTimer deadline(60000);
    // The loop reads output until page 1 is reported, the minute runs out or the process ends,
    // whichever comes first.
    while (!out.contains("page 1:") && !deadline.hasExpired() && vintra.state() == QProcess::Running) {
        vintra.waitForReadyRead(500);
        out += vintra.readAllStandardOutput();
    }
    // The interrupt is sent as SIGINT with the POSIX kill call on the child's process id.
    QVERIFY2(out.contains("page 1:"), out.constData());
    ::kill(pid_t(vintra.processId()), SIGINT); // during the delay after page 1
    QVERIFY(vintra.waitForFinished(60000));
    // An interrupted run still exits 0 and writes the header plus page 1's 12 rows.
    QCOMPARE(vintra.exitCode(), 0);
    out += vintra.readAllStandardOutput();
    QVERIFY2(!out.contains("page 2:"), out.constData());
    QCOMPARE(TestEnvironment::csvLines(csv).size(), 1 + 12);
}

void TestHeadless::help()
{
    QByteArray out;
    QCOMPARE(run({QStringLiteral("--help")}, &out), 0);
    // Every command-line option must be named in the help text.
    for (const char *option : {"--capture", "--start", "--out", "--delay", "--no-auto-turn", "--wants-email",
                               "--max-pages"})
        QVERIFY2(out.contains(option), option);
}

QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
