// DateStamp, FileDate and RemoteDateIsNewer: the template update check's
// date handling.
#include "plugins/TemplateLibrary.h"
#include "TestEnvironment.h"

#include <QtTest>

class PluginDatesTest : public QObject {
    Q_OBJECT
private slots:
    // The rows show how the remote answer is judged. Surrounding blanks and control characters are
    // stripped. The rest must be all digits, with at most a leading plus, and must fit a
    // non-negative 32-bit value. Anything else counts as not newer, whatever the local stamp is. A
    // readable remote is newer only if it is strictly greater than the local stamp.
    void remoteDateIsNewer_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<bool>("newer");
        QTest::newRow("space, next day, line break") << "20240101" << " 20240102\r\n" << true;
        QTest::newRow("tabs and control characters around") << "20240101" << "\t\x01 20240102\n\t" << true;
        QTest::newRow("equal stamp") << "20240101" << "20240101" << false;
        QTest::newRow("older remote") << "20240101" << "20231231" << false;
        QTest::newRow("letters") << "20240101" << "abcdefgh" << false;
        QTest::newRow("empty") << "20240101" << "" << false;
        QTest::newRow("blanks only") << "20240101" << " \r\n" << false;
        QTest::newRow("blank inside the number") << "20240101" << "2024 0102" << false;
        QTest::newRow("digits then letters") << "20240101" << "20240102x" << false;
        QTest::newRow("beyond 32 bits") << "20240101" << "99999999999" << false;
        QTest::newRow("negative") << "20240101" << "-20240102" << false;
        QTest::newRow("plus sign") << "20240101" << "+20240102" << true;
        QTest::newRow("error page") << "20240101" << "404 Not Found" << false;
        // The local stamp is not stripped: it is DateStamp's own text.
        QTest::newRow("local not a number counts 0") << "" << "1" << true;
        // 18991230 is what DateStamp makes of the zero date that FileDate returns for a missing
        // file or a folder, so any real remote date wins.
        QTest::newRow("local of an unreadable file") << "18991230" << "20000101" << true;
    }

    void remoteDateIsNewer()
    {
        QFETCH(QString, local);
        QFETCH(QString, remote);
        QFETCH(bool, newer);
        QCOMPARE(RemoteDateIsNewer(local, remote), newer);
    }

    // Stamps are yyyyMMdd and drop the time of day. An invalid date gives empty text, which
    // RemoteDateIsNewer then reads as 0.
    void dateStamp_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("ordinary") << QDateTime(QDate(2024, 3, 7), QTime(10, 0)) << "20240307";
        // A minute before midnight on 29 February still stamps as that day, so the time does not
        // push the date forward.
        QTest::newRow("last minute of a leap day") << QDateTime(QDate(2024, 2, 29), QTime(23, 59)) << "20240229";
        QTest::newRow("zero date") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << "18991230";
        QTest::newRow("invalid") << QDateTime() << "";
    }

    void dateStamp()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, stamp);
        QCOMPARE(DateStamp(date), stamp);
    }

    // Both a missing path and a folder must come back as the zero date, 1899-12-30 00:00, not as
    // an invalid QDateTime.
    void fileDate_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
        // The seconds are part of the expected value, so FileDate must keep the modification time
        // to the second.
        QTest::newRow("file") << "file" << QDateTime(QDate(2023, 5, 17), QTime(13, 45, 10));
        QTest::newRow("missing file") << "missing" << zero;
        QTest::newRow("folder") << "folder" << zero;
    }

    void fileDate()
    {
        QFETCH(QString, kind);
        QFETCH(QDateTime, expected);
        const QString folder = TestEnvironment::freshFolder(QStringLiteral("filedate"));
        QString path = folder + "/Template.qtp";
        if (kind == "file") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
            file.flush(); // a later write would set the time again
            // The file is still open here; QFile closes it when the block ends, and the close
            // writes nothing more, so the time set here stays.
            QVERIFY(file.setFileTime(expected, QFileDevice::FileModificationTime));
        } else if (kind == "folder") {
            // The folder exists on disk but is not a file, and FileDate must treat it like the
            // missing case.
            path = folder;
        }
        const QDateTime date = FileDate(path);
        QCOMPARE(date, expected);
        // QDateTime equality compares instants only, so the time spec needs its own check to prove
        // FileDate returns local time.
        QCOMPARE(date.timeSpec(), Qt::LocalTime);
    }
};

QTEST_GUILESS_MAIN(PluginDatesTest)
#include "tst_plugin_dates.moc"
