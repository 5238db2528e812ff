/*
 * Table-driven check that DownloadOptionValueOf turns a set of download-control flags into the
 * expected 32-bit value. Each row holds its set as raw bits, whether built from flag names with
 * bits() or written as a mask, and the case turns those bits back into a set with fromBits before
 * converting.
 */
#include "browser/DownloadOptions.h"

#include <QtTest>

class TestDownloadOptions : public QObject {
    Q_OBJECT
private slots:
    void values_data();
    void values();
};

void TestDownloadOptions::values_data()
{
    QTest::addColumn<quint32>("bits");
    QTest::addColumn<qint32>("value");

    // The empty set converts to 0.
    QTest::newRow("empty") << 0u << 0;
    QTest::newRow("main browser at start-up")
        << TDownloadControlOptions{DLCTL_DLIMAGES, DLCTL_VIDEOS, DLCTL_BGSOUNDS, DLCTL_SILENT}.bits() << 0x40000070;
    QTest::newRow("assistant browser")
        << TDownloadControlOptions{DLCTL_NO_SCRIPTS, DLCTL_NO_JAVA, DLCTL_NO_RUNACTIVEXCTLS, DLCTL_NO_DLACTIVEXCTLS,
                                   DLCTL_PRAGMA_NO_CACHE, DLCTL_SILENT}.bits()
        << 0x40004780;
    // 0x1FFFF sets the low seventeen bits, one for each flag, as the row name says.
    QTest::newRow("all seventeen") << 0x1FFFFu << 0x400FFFF0;
    QTest::newRow("both url encodings")
        << TDownloadControlOptions{DLCTL_URL_ENCODING_DISABLE_UTF8, DLCTL_URL_ENCODING_ENABLE_UTF8}.bits() << 0x60000;
    QTest::newRow("lean page set") << 0x10078u << 0x40000780;
}

void TestDownloadOptions::values()
{
    QFETCH(quint32, bits);
    QFETCH(qint32, value);
    QCOMPARE(DownloadOptionValueOf(TDownloadControlOptions::fromBits(bits)), value);
}

QTEST_APPLESS_MAIN(TestDownloadOptions)
#include "tst_download_options.moc"
