#include "results/ConnectionText.h"
#include "results/CopyText.h"
#include "results/JobRecord.h"
#include "results/ResultsSchema.h"

#include <QtTest>

class TestResultsText : public QObject {
    Q_OBJECT
private slots:
    void copyFieldsAreEscaped_data();
    void copyFieldsAreEscaped();
    void columnNames_data();
    void columnNames();
    void namesAreCutOnACharactersEdge();
    void tableNames_data();
    void tableNames();
    void passwordsAreHidden_data();
    void passwordsAreHidden();
    void jobsTableIsAligned();
};

void TestResultsText::copyFieldsAreEscaped_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("field");

    QTest::newRow("plain text is as it is") << QStringLiteral("Paris") << QByteArray("Paris");
    QTest::newRow("a tab is escaped") << QStringLiteral("a\tb") << QByteArray("a\\tb");
    QTest::newRow("a newline is escaped") << QStringLiteral("a\nb") << QByteArray("a\\nb");
    QTest::newRow("a carriage return is escaped") << QStringLiteral("a\r\nb") << QByteArray("a\\r\\nb");
    QTest::newRow("a backslash is doubled") << QStringLiteral("C:\\x\\N") << QByteArray("C:\\\\x\\\\N");
    QTest::newRow("the end-of-data mark is only text") << QStringLiteral("\\.") << QByteArray("\\\\.");
    QTest::newRow("quotes stay") << QStringLiteral("'\"") << QByteArray("'\"");
    QTest::newRow("an emoji is UTF-8") << QString::fromUtf8("\xF0\x9F\x98\x80") << QByteArray("\xF0\x9F\x98\x80");
    QTest::newRow("a character 0 becomes U+FFFD") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))
                                                  << QByteArray("a\xEF\xBF\xBD" "b");
    QTest::newRow("empty text stays empty") << QString() << QByteArray();
}

void TestResultsText::copyFieldsAreEscaped()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, field);
    QByteArray out("x");
    CopyText::appendField(out, value);
    QCOMPARE(out, QByteArray("x") + field);
}

void TestResultsText::columnNames_data()
{
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("columns");

    QTest::newRow("captions are the columns") << QStringList{"Name", "City"} << QStringList{"Name", "City"};
    QTest::newRow("SQL words are names like any other")
        << QStringList{"select", "from", "order", "user"} << QStringList{"select", "from", "order", "user"};
    QTest::newRow("a repeated caption gets a number")
        << QStringList{"Name", "Name", "Name"} << QStringList{"Name", "Name 2", "Name 3"};
    QTest::newRow("a number already taken is skipped")
        << QStringList{"Name", "Name 2", "Name"} << QStringList{"Name", "Name 2", "Name 3"};
    QTest::newRow("letter case makes another name") << QStringList{"name", "Name"} << QStringList{"name", "Name"};
    QTest::newRow("an empty caption is named by its place")
        << QStringList{"Name", "", "  "} << QStringList{"Name", "column 2", "column 3"};
    QTest::newRow("the key columns' names are taken")
        << QStringList{"job", "page", "place", "Job"} << QStringList{"job 2", "page 2", "place 2", "Job"};
    QTest::newRow("system columns' names are taken") << QStringList{"xmin", "ctid"} << QStringList{"xmin 2", "ctid 2"};
    QTest::newRow("quotes are kept") << QStringList{"a\"b", "it's"} << QStringList{"a\"b", "it's"};
    QTest::newRow("a character 0 is dropped") << QStringList{QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))}
                                             << QStringList{"ab"};
    const QString long64 = QString(64, QLatin1Char('x'));
    QTest::newRow("long captions alike in their first 63 bytes stay apart")
        << QStringList{long64 + "1", long64 + "2"} << QStringList{QString(63, QLatin1Char('x')), QString(61, QLatin1Char('x')) + " 2"};
}

void TestResultsText::columnNames()
{
    QFETCH(QStringList, captions);
    QFETCH(QStringList, columns);
    QCOMPARE(ResultsSchema::columnNames(captions), columns);
}

void TestResultsText::namesAreCutOnACharactersEdge()
{
    // 21 three-byte characters fill 63 bytes; an emoji of four is never split.
    const QString euros(30, QChar(0x20AC));
    QCOMPARE(ResultsSchema::fitted(euros), QString(21, QChar(0x20AC)));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QString emojis;
    for (int i = 0; i < 20; ++i)
        emojis += emoji;
    const QString cut = ResultsSchema::fitted(emojis);
    QCOMPARE(cut.size(), 15 * 2);
    QCOMPARE(cut.toUtf8().size(), 60);
    QVERIFY(!cut.back().isHighSurrogate());
}

void TestResultsText::tableNames_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<QString>("table");
    QTest::newRow("the template's name") << QStringLiteral("DemoDirectory") << QStringLiteral("DemoDirectory");
    QTest::newRow("no name") << QString() << QStringLiteral("results");
    QTest::newRow("the jobs table's name is not taken") << QStringLiteral("vintra_jobs") << QStringLiteral("vintra_jobs rows");
    QTest::newRow("the pages table's name is not taken") << QStringLiteral("vintra_pages") << QStringLiteral("vintra_pages rows");
}

void TestResultsText::tableNames()
{
    QFETCH(QString, templateName);
    QFETCH(QString, table);
    QCOMPARE(ResultsSchema::tableName(templateName), table);
}

void TestResultsText::passwordsAreHidden_data()
{
    QTest::addColumn<QString>("conninfo");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("password");

    QTest::newRow("a URL's password")
        << QStringLiteral("postgresql://ann:s3cr%40t@db.example:5433/results")
        << QStringLiteral("postgresql://ann:***@db.example:5433/results") << QStringLiteral("s3cr@t");
    QTest::newRow("a URL's password as a parameter")
        << QStringLiteral("postgres://ann@db/results?sslmode=require&password=hunter22")
        << QStringLiteral("postgres://ann@db/results?sslmode=require&password=***") << QStringLiteral("hunter22");
    QTest::newRow("a URL without a password is as it is")
        << QStringLiteral("postgresql://ann@db/results") << QStringLiteral("postgresql://ann@db/results") << QString();
    QTest::newRow("a key=value password")
        << QStringLiteral("host=db password=hunter22 dbname=results")
        << QStringLiteral("host=db password=*** dbname=results") << QStringLiteral("hunter22");
    QTest::newRow("a quoted key=value password")
        << QStringLiteral("host=db password = 'two words\\'' dbname=results")
        << QStringLiteral("host=db password = *** dbname=results") << QStringLiteral("two words'");
}

void TestResultsText::passwordsAreHidden()
{
    QFETCH(QString, conninfo);
    QFETCH(QString, shown);
    QFETCH(QString, password);
    QCOMPARE(ConnectionText::shown(conninfo), shown);
    if (!password.isEmpty()) {
        QVERIFY(ConnectionText::secretsOf(conninfo).contains(password));
        // A message that quotes the string, or the password alone, shows neither.
        const QString message = QStringLiteral("bad \"%1\" near \"%2\"").arg(conninfo, password);
        const QString hidden = ConnectionText::hide(message, conninfo);
        QVERIFY2(!hidden.contains(password), qPrintable(hidden));
        QVERIFY2(hidden.contains(shown), qPrintable(hidden));
    }
}

void TestResultsText::jobsTableIsAligned()
{
    JobRecord lyon{QStringLiteral("lyon"), QStringLiteral("T"), QStringLiteral("done"), 12, 300, {}, {}, {}};
    JobRecord saintEtienne{QStringLiteral("saint-etienne"), QStringLiteral("T"), QStringLiteral("retry"), 3, 75,
                          QStringLiteral("page 4 did not load:\ntimed out"), {}, {}};
    QCOMPARE(formatJobsTable({lyon, saintEtienne}),
             QStringLiteral("job            state  pages  rows  last error\n"
                            "lyon           done      12   300\n"
                            "saint-etienne  retry      3    75  page 4 did not load: timed out\n"
                            "2 jobs: 1 done, 1 retry; 15 pages, 375 rows\n"));
    QCOMPARE(formatJobsTable({}), QStringLiteral("job  state  pages  rows  last error\n0 jobs; 0 pages, 0 rows\n"));
}

QTEST_GUILESS_MAIN(TestResultsText)
#include "tst_results_text.moc"
