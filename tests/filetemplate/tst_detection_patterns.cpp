// Detection on patterns real sites use, without a window: `vintra --detect`
// on the first page of a small site in tests/filetemplate/site/, then
// `vintra --capture` with the file it wrote, must take every record of
// every page exactly, each field in the column proposed for it.
#include "filetemplate/Detection.h"

#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include <httplib.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {
// Path of the program this test starts as a separate process for each run, built from the
// VINTRA_BIN_DIR given at compile time.
const QString Vintra = QStringLiteral(VINTRA_BIN_DIR "/vintra");
const QString SiteFolder = QStringLiteral(VINTRA_SOURCE_DIR "/tests/filetemplate/site");

// The firms the site's pages show (its firms.js).
QList<QJsonObject> SiteFirms()
{
    // If firms.js cannot be opened the list comes back empty, and the count check in initTestCase
    // then fails.
    QFile file(SiteFolder + QStringLiteral("/firms.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    // The script holds a JSON array between its first '[' and "];". The slice runs from that '['
    // through the ']', leaving out the ';', so fromJson sees a bare array.
    const qsizetype from = text.indexOf('[');
    const qsizetype to = text.indexOf("];");
    QList<QJsonObject> firms;
    for (const QJsonValue &v : QJsonDocument::fromJson(text.mid(from, to - from + 1)).array())
        firms << v.toObject();
    return firms;
}

// A pattern such as "{street} {city}" filled with a firm's fields; {link}
// is the detail page's full address from base, {full} the name, street and
// city.
QString Filled(QString pattern, const QJsonObject &firm, const QString &base)
{
    // {full} is expanded before the loop so that the name, street and city it brings in are filled
    // like any other placeholder.
    pattern.replace(QStringLiteral("{full}"), QStringLiteral("{name}, {street}, {city}"));
    pattern.replace(QStringLiteral("{link}"), base + QStringLiteral("{link}"));
    // Each firm key is replaced wherever it occurs. A placeholder with no matching key stays as
    // written, and a non-string JSON value becomes an empty string through toString.
    for (const QString &field : firm.keys())
        pattern.replace('{' + field + '}', firm.value(field).toString());
    return pattern;
}

// The fields of a line Vintra wrote: every field quoted, quotes doubled.
QStringList CsvFields(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    // A lone quote toggles quoting, a doubled quote inside quotes adds one quote, and only a comma
    // outside quotes ends a field. For "a,b","say ""hi""" this gives a,b and say "hi".
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            field += c;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field is added after the loop, so an empty line gives one empty field rather than
    // none.
    return fields << field;
}
}

// site_ serves the test site over HTTP, folder_ takes the template and CSV files each run writes,
// and firms_ holds the data every expected row is built from.
class DetectionPatternsTest : public QObject {
    Q_OBJECT
    TestHttpServer site_;
    QString folder_;
    QList<QJsonObject> firms_;

    using Outcome = TestEnvironment::ProgramRun;
    Outcome run(const QStringList &arguments) { return TestEnvironment::runProgram(Vintra, arguments); }

    // The template file `--detect` writes for the page at address.
    QString detect(const QString &address, const QString &file)
    {
        // On a zero exit code this returns the run's output. Any failure gives an empty string,
        // which callers treat as a failed detection.
        const Outcome o = run({QStringLiteral("--detect"), address, QStringLiteral("--out"), file});
        return o.code == 0 ? o.out : QString();
    }

private slots:
    void initTestCase()
    {
        TestEnvironment::quietEngineMessages();
        firms_ = SiteFirms();
        // Every data row's first + count must stay within these 40 firms. For example,
        // constant.html takes 28 + 12 = 40.
        QCOMPARE(firms_.size(), 40);
        // Pages are also served unchanged at their plain paths, such as /bracket.html, next to the
        // /h/ and /x/ routes below.
        site_.serveDirectory(QStringLiteral("/"), SiteFolder);
        // The site's pages sent as HTML (/h/PAGE) or as XHTML (/x/PAGE),
        // whatever they were written as.
        site_.get(R"(/([hx])/([\w.-]+))", [](const httplib::Request &req, httplib::Response &res) {
            // matches[2] cannot hold '/', so only files directly in the site folder can be fetched
            // this way.
            QFile file(SiteFolder + '/' + QString::fromStdString(req.matches[2].str()));
            if (!file.open(QIODevice::ReadOnly)) {
                res.status = 404;
                return;
            }
            // The same bytes are sent either way. Only the first path part, h or x, picks the
            // content type.
            res.set_content(file.readAll().toStdString(),
                            req.matches[1] == "h" ? "text/html; charset=utf-8" : "application/xhtml+xml; charset=utf-8");
        });
        site_.start();
        folder_ = TestEnvironment::freshFolder(QStringLiteral("patterns"));
    }

    void detectThenCaptureTakesEveryRecord_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("values"); // per column, filled with each firm's fields
        QTest::addColumn<int>("first");          // the firms shown, in firms.js
        QTest::addColumn<int>("count");
        // Each row gives the page, the expected header captions, one pattern per column, and the
        // range of firms the capture must produce.
        QTest::newRow("a next link labelled [next], after links named Next steps and Nextcloud")
            << "bracket.html" << QStringList{"Title", "Addr", "Tel", "Title link"}
            << QStringList{"{name}", "{street} {city}", "{phone}", "{link}"} << 0 << 16;
        QTest::newRow("a next link labelled [ next › ], its arrow inside the brackets")
            << "arrows.html" << QStringList{"Title", "Phone", "Trade"} << QStringList{"{name}", "{phone}", "{trade}"}
            << 16 << 16;
        QTest::newRow("table rows with alternating classes dark and light")
            << "alternating.html" << QStringList{"Firm", "Phone", "Trade", "Firm link"}
            << QStringList{"{name}", "{phone}", "{trade}", "{link}"} << 8 << 16;
        QTest::newRow("records of two rows each, the second without a class: no mix of the two")
            << "tworows.html" << QStringList{"Phone", "City", "Trade"} << QStringList{"{phone}", "{city}", "{trade}"}
            << 0 << 8;
        // The page goes through the /x/ route, so it is parsed as XHTML.
        QTest::newRow("a table sent as XHTML, its header row first and no tbody")
            << "x/register.xhtml" << QStringList{"Firm", "Address", "Phone", "Trade", "Firm link"}
            << QStringList{"{name}", "{street} {city}", "{phone}", "{trade}", "{link}"} << 24 << 16;
        QTest::newRow("a column whose cells the page's script marks as sorted, another one on the next page")
            << "sorted.html" << QStringList{"Firm", "City", "Phone", "Trade"}
            << QStringList{"{name}", "{city}", "{phone}", "{trade}"} << 4 << 16;
        QTest::newRow("messages shown cut short, their title holding them in full where they are")
            << "titles.html" << QStringList{"Trade", "Message", "Phone", "Message link"}
            << QStringList{"{trade}", "{full}", "{phone}", "{link}"} << 12 << 16;
        // The last column's value is built from the trade alone, without {link}, so base does not
        // apply to it.
        QTest::newRow("posts with the same words around their parts: By ... on ..., [found on ...], a bar")
            << "constant.html" << QStringList{"Post title", "Post meta", "Date", "Via", "Post title link", "Via link"}
            << QStringList{"{name}", "{city}", "{phone}", "{trade}", "{link}", "https://{trade}.example.test/"} << 28
            << 12;
    }

    void detectThenCaptureTakesEveryRecord()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, values);
        QFETCH(int, first);
        QFETCH(int, count);
        const QString start = site_.url('/' + page).toString();
        // Only the file name is kept, so x/register.xhtml writes register.xhtml.qtpj directly
        // inside folder_.
        const QString file = folder_ + '/' + QFileInfo(page).fileName() + QStringLiteral(".qtpj");
        const QString detected = detect(start, file);
        QVERIFY2(!detected.isEmpty(), qPrintable(page));

        const QString csv = folder_ + '/' + QFileInfo(page).fileName() + QStringLiteral(".csv");
        // The capture reuses the template just written and starts on the same page, following its
        // next pages on its own.
        const Outcome captured =
            run({QStringLiteral("--capture"), file, QStringLiteral("--start"), start, QStringLiteral("--out"), csv});
        QVERIFY2(captured.code == 0, qPrintable(captured.out + captured.err));
        const QStringList lines = TestEnvironment::csvLines(csv);
        // The detected template is printed along with the run's output, so a capture that wrote
        // nothing can be traced back to what was proposed.
        QVERIFY2(!lines.isEmpty(), qPrintable(detected + captured.out + captured.err));
        // The CSV's first line must hold exactly the proposed captions, in their order.
        QCOMPARE(CsvFields(lines.first()), captions);
        QStringList rows, expected;
        // Each row is joined into one string, so a whole record is compared at once.
        for (const QString &line : lines.mid(1))
            rows << CsvFields(line).join(QStringLiteral(" | "));
        for (int i = first; i < first + count; ++i) {
            QStringList row;
            for (const QString &pattern : values)
                row << Filled(pattern, firms_.at(i), QUrl(start).resolved(QUrl(QStringLiteral("."))).toString());
            expected << row.join(QStringLiteral(" | "));
        }
        // The grid keeps its rows in its own order.
        rows.sort();
        // Both sides are sorted but still keep duplicates, so every expected record must appear
        // exactly once, whatever order the capture used.
        expected.sort();
        QCOMPARE(rows, expected);
    }

    // The table --detect prints: columns stay aligned whatever the values
    // hold, wide characters, combining marks or bars.
    void previewTableKeepsItsColumnsAligned()
    {
        filetemplate::Detection d;
        d.found = true;
        d.recordCount = 3;
        d.settings.records = QStringLiteral("li");
        d.settings.columns.resize(2);
        d.settings.columns[0].caption = QStringLiteral("Name");
        d.settings.columns[1].caption = QStringLiteral("Note");
        d.sample = {{QStringLiteral("北京茶馆"), QStringLiteral("a|b")},
                    {QStringLiteral("Zoe\u0308"), QStringLiteral("x")},
                    {QStringLiteral("Plain"), QStringLiteral("y")}};
        // Widths count wide characters as two columns and combining marks as none. 北京茶馆 takes 8
        // and Zoe with its mark takes 3, so each name is padded to 9. In the Note column, a|b is
        // written a\|b, 4 wide, which gives five dashes.
        const QString text = filetemplate::DescribeDetection(d);
        const QString table = QStringLiteral("Name     | Note\n"
                                             "---------+-----\n"
                                             "北京茶馆 | a\\|b\n"
                                             "Zoe\u0308      | x\n"
                                             "Plain    | y\n");
        // contains is used because the table may be surrounded by other text in the description.
        QVERIFY2(text.contains(table), qPrintable(text));
    }

    // Tag names come in lower case in XHTML, and its tables have no tbody
    // unless the page writes one.
    void theSamePageAsXhtmlAndAsHtmlGivesTheSameTemplate()
    {
        const QString xhtml = folder_ + QStringLiteral("/as-xhtml.qtpj");
        const QString html = folder_ + QStringLiteral("/as-html.qtpj");
        // Both detections read the same file. Only the content type differs: /x/ sends it as
        // XHTML, /h/ as HTML.
        QVERIFY(!detect(site_.url(QStringLiteral("/x/register.xhtml")).toString(), xhtml).isEmpty());
        QVERIFY(!detect(site_.url(QStringLiteral("/h/register.xhtml")).toString(), html).isEmpty());
        const auto settings = [](const QString &path) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
            // Both keys may differ between the two files, so they are removed before comparing.
            o.remove(QStringLiteral("start")); // where each was found
            o.remove(QStringLiteral("note"));
            return o;
        };
        const QJsonObject fromXhtml = settings(xhtml);
        // Without this check, two files that both failed to parse would compare equal as empty
        // objects.
        QVERIFY(fromXhtml.contains(QStringLiteral("records")));
        QCOMPARE(fromXhtml, settings(html));
    }
};

// There is no GUI application here, since detection and capture run inside the vintra processes
// this test starts.
QTEST_GUILESS_MAIN(DetectionPatternsTest)
#include "tst_detection_patterns.moc"
