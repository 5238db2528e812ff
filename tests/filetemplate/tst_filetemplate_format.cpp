// Template files as files: what a good one holds after reading, and how a
// broken one is refused (the file, the line and what is wrong).
#include "filetemplate/FileTemplate.h"
#include "filetemplate/TemplateFile.h"
#include "plugins/TemplateLibrary.h"

#include "TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace filetemplate;

namespace {
// A good file, one field a line, to break one thing at a time.
QByteArray GoodFile()
{
    // If the fixture cannot be opened the result is empty, and every test built on it fails on its
    // comparisons.
    QFile file(QStringLiteral(VINTRA_SOURCE_DIR "/tests/filetemplate/fixtures/firms.qtpj"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The assertion stops a row whose text no longer occurs in the fixture, which would otherwise test
// the good file unchanged. replace changes every occurrence.
QByteArray Replaced(const char *from, const char *to)
{
    QByteArray text = GoodFile();
    Q_ASSERT(text.contains(from));
    return text.replace(from, to);
}
}

class FileTemplateFormatTest : public QObject {
    Q_OBJECT
private slots:
    void goodFileIsReadWhole()
    {
        // The name passed here is the one error messages would carry.
        const TemplateSettings settings = ParseTemplateText(GoodFile(), QStringLiteral("firms.qtpj"));
        QCOMPARE(settings.name, QStringLiteral("Firms"));
        QCOMPARE(settings.records, QStringLiteral("#firms > tbody > tr"));
        QCOMPARE(settings.columns.size(), size_t(4));
        QCOMPARE(settings.columns[0].width, 180);
        QCOMPARE(settings.columns[1].width, 100);
        QVERIFY(settings.columns[1].key);
        QCOMPARE(settings.columns[2].attribute, QStringLiteral("href"));
        QVERIFY(settings.columns[3].detail);
        QVERIFY(settings.hasDetailColumns());
        QCOMPARE(settings.detail.link, QStringLiteral("a"));
        QCOMPARE(settings.detail.timeoutMs, 5000);
        QVERIFY(!settings.detail.inBrowser);
        QCOMPARE(settings.next.kind, NextKind::Link);
        QCOMPARE(settings.wait.stableMs, 200);
        QCOMPARE(settings.wait.timeoutMs, 3000);
    }

    // What is written reads back as it was.
    void writtenFileReadsBackTheSame()
    {
        // detail.inBrowser is set away from the fixture's false, so the round trip must carry a
        // value the fixture does not hold.
        TemplateSettings settings = ParseTemplateText(GoodFile(), QStringLiteral("firms.qtpj"));
        settings.detail.inBrowser = true;
        const QString path = TestEnvironment::freshFolder(QStringLiteral("format")) + QStringLiteral("/again.qtpj");
        WriteTemplateFile(settings, path);
        const TemplateSettings again = ReadTemplateFile(path);
        // Comparing the written text of both versions shows any field lost in writing or in
        // reading.
        QCOMPARE(TemplateFileText(again), TemplateFileText(settings));
        QCOMPARE(again.columns[3].regex, QStringLiteral("mailto:([^?]+)"));
        QCOMPARE(again.next.selector, QStringLiteral("a[rel~=next]"));
        QVERIFY(again.detail.inBrowser);
    }

    // An attribute, else the text: a newer format, written only by files
    // that use it, so that older programs keep reading the others.
    void attributeElseTextNeedsTheNewerFormatOnly()
    {
        TemplateSettings settings = ParseTemplateText(GoodFile(), QStringLiteral("firms.qtpj"));
        // The lambda renders the settings again on each call, so it sees the changes made below.
        const auto written = [&] { return QJsonDocument::fromJson(TemplateFileText(settings)).object(); };
        // Format 1 is kept while no column uses a fallback. Setting both attribute and
        // textFallback on one column raises it to 2.
        QCOMPARE(written().value(QStringLiteral("format")).toInt(), 1);
        settings.columns[0].attribute = QStringLiteral("title");
        settings.columns[0].textFallback = true;
        QCOMPARE(written().value(QStringLiteral("format")).toInt(), 2);
        const QJsonObject column = written().value(QStringLiteral("columns")).toArray().at(0).toObject();
        QCOMPARE(column.value(QStringLiteral("attribute")).toString(), QStringLiteral("title"));
        QCOMPARE(column.value(QStringLiteral("fallback")).toString(), QStringLiteral("text"));
        const QByteArray text = TemplateFileText(settings);
        const TemplateSettings again = ParseTemplateText(text, QStringLiteral("again.qtpj"));
        QCOMPARE(again.columns[0].attribute, QStringLiteral("title"));
        QVERIFY(again.columns[0].textFallback);
        // Column 2 has an attribute, href, but no fallback, so the flag must stay false after
        // reading.
        QVERIFY(!again.columns[2].textFallback);
    }

    void brokenFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        // line is the line number the error must name, and problem is text the message must
        // contain.
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("problem");
        QTest::newRow("a missing comma is not JSON")
            << Replaced("\"Tests\",", "\"Tests\"") << 5 << "not valid JSON: unterminated object";
        QTest::newRow("a list is not a template") << QByteArray("[1, 2]") << 1 << "holds one JSON object";
        QTest::newRow("a file without records says so on the line of its braces")
            << Replaced("  \"records\": \"#firms > tbody > tr\",\n", "") << 1
            << "the required field \"records\" is missing";
        QTest::newRow("a file without format says so")
            << Replaced("  \"format\": 1,\n", "") << 1 << "the required field \"format\" is missing";
        // 2 is the newest format that reading accepts, the same as the highest format written
        // above.
        QTest::newRow("a newer format is named")
            << Replaced("\"format\": 1", "\"format\": 7") << 2 << "format 7 is newer than this Vintra reads (2)";
        QTest::newRow("a regular expression that does not compile names its column")
            << Replaced("mailto:([^?]+)", "mailto:([^?]+") << 12
            << "columns[3].regex: the regular expression does not compile: missing closing parenthesis";
        QTest::newRow("an unknown next-page kind lists the known ones")
            << Replaced("\"kind\": \"link\"", "\"kind\": \"pager\"") << 15
            << "next.kind: unknown kind \"pager\" (link, button, scroll, loadMore or none)";
        QTest::newRow("a misspelt field is not ignored")
            << Replaced("\"caption\": \"Page\", \"selector\"", "\"caption\": \"Page\", \"selecter\"") << 11
            << "columns[2].selecter: unknown field";
        // This replacement also occurs in a later row, which shows that one fixture edit can serve
        // several cases.
        QTest::newRow("a column without caption is found by its place")
            << Replaced("\"caption\": \"Phone\", ", "") << 10 << "columns[1]: the required field \"caption\" is missing";
        QTest::newRow("a width that is text is refused")
            << Replaced("\"width\": 180", "\"width\": \"wide\"") << 9 << "columns[0].width: must be a whole number";
        QTest::newRow("a detail column needs a detail link")
            << Replaced("\"detail\": {\"link\": \"a\", \"timeoutMs\": 5000},", "") << 12
            << "columns[3].detail: a detail column needs \"detail\": {\"link\": SELECTOR}";
        QTest::newRow("an unknown way to read detail pages lists the known ones")
            << Replaced("\"timeoutMs\": 5000}", "\"timeoutMs\": 5000, \"read\": \"fast\"}") << 14
            << "detail.read: unknown way to read detail pages \"fast\" (auto or browser)";
        QTest::newRow("a next link needs a selector")
            << Replaced("\"next\": {\"kind\": \"link\", \"selector\": \"a[rel~=next]\"}", "\"next\": {\"kind\": \"link\"}")
            << 15 << "next: the required field \"selector\" is missing";
        QTest::newRow("a fallback other than the text is refused")
            << Replaced("\"attribute\": \"href\"", "\"attribute\": \"href\", \"fallback\": \"alt\"") << 11
            << "columns[2].fallback: must be \"text\"";
        QTest::newRow("a fallback without an attribute is refused")
            << Replaced("\"caption\": \"Phone\", ", "\"caption\": \"Phone\", \"fallback\": \"text\", ") << 10
            << "columns[1].fallback: needs \"attribute\"";
        // The columns list is on the second line of this inline text, so that is the line the
        // error names.
        QTest::newRow("no columns at all is refused")
            << QByteArray("{\"format\": 1, \"name\": \"x\", \"records\": \"li\",\n \"columns\": []}") << 2
            << "columns: must be a list of 1 to 254 columns";
    }

    void brokenFilesAreRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        QFETCH(QString, problem);
        try {
            // Parsing must throw. If it returns, the row fails.
            ParseTemplateText(text, QStringLiteral("broken.qtpj"));
            QFAIL("the file was accepted");
        } catch (const TemplateFileError &e) {
            QCOMPARE(e.fileName(), QStringLiteral("broken.qtpj"));
            // contains is used because the problem may carry more wording after the expected part,
            // such as the JSON parser's own reason.
            QVERIFY2(e.problem().contains(problem), qPrintable(e.message()));
            QCOMPARE(e.line(), line);
            // The full message is the file name, then "line N:", then the problem.
            QVERIFY(e.message().startsWith(QStringLiteral("broken.qtpj, line %1: ").arg(line)));
        }
    }

    // The host opens a template file like a library; a broken one is
    // refused with the cause the user sees.
    void hostRefusesABrokenFileWithItsCause()
    {
        const QString folder = TestEnvironment::freshFolder(QStringLiteral("host"));
        QVERIFY(TestEnvironment::writeFile(folder + "/Bad.qtpj", Replaced("\"kind\": \"link\"", "\"kind\": \"pager\"")));
        try {
            // Loading a template file through the host throws PluginLoadError of kind BadFile. Its
            // detail is the parser's message with the file name only, without the folder.
            TPlugin plugin(folder + "/Bad.qtpj");
            QFAIL("the file was accepted");
        } catch (const PluginLoadError &e) {
            QCOMPARE(e.kind(), PluginLoadError::Kind::BadFile);
            QVERIFY2(QString::fromStdString(e.detail()).startsWith("Bad.qtpj, line 15: next.kind: unknown kind"),
                     e.detail().c_str());
        }
        QVERIFY(TestEnvironment::writeFile(folder + "/Good.qtpj", GoodFile()));
        TPlugin plugin(folder + "/Good.qtpj");
        IPlugin *t = plugin.Instance();
        QCOMPARE(QString::fromUtf16(t->GetTemplateName()), QStringLiteral("Firms"));
        QCOMPARE(QString::fromUtf16(t->GetColumnHeaders()), QStringLiteral("Firm|Phone|Page|E-mail"));
        // The widths string ends with a trailing bar, unlike the headers string.
        QCOMPARE(QString::fromUtf16(t->GetColumnWidths()), QStringLiteral("180|100|100|100|"));
        QCOMPARE(QString::fromUtf16(t->GetDupeColumns()), QStringLiteral("1|0|0"));
        QCOMPARE(t->GetColumnCount(), 4);
        QVERIFY(t->WantsBrowser());
        QVERIFY(!t->IsSlowProcess());
        // The good file is not slow by itself. It reports slow only after e-mails are asked for.
        t->SetWantsEmail(1);
        QVERIFY(t->IsSlowProcess());
    }

    // The start page may name the environment, as the demo templates do.
    void startPageTakesTheEnvironment()
    {
        TemplateSettings settings;
        settings.start = QStringLiteral("${VINTRA_TEST_SITE:-http://127.0.0.1:8765/}index.html");
        // The variable is unset first, so the result does not depend on the environment the test
        // was started in. ${NAME:-default} uses the default only while NAME is unset.
        qunsetenv("VINTRA_TEST_SITE");
        QCOMPARE(settings.expandedStart(), QStringLiteral("http://127.0.0.1:8765/index.html"));
        qputenv("VINTRA_TEST_SITE", "http://example.test/");
        QCOMPARE(settings.expandedStart(), QStringLiteral("http://example.test/index.html"));
    }
};

// There is no GUI application here, since these tests only parse, write and load template files.
QTEST_GUILESS_MAIN(FileTemplateFormatTest)
#include "tst_filetemplate_format.moc"
