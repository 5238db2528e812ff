// The quick list window: QUOR.QIDX as read at each activation, and the
// double-click that sends the main browser to a line.
#include "CoreUnderTest.h"
#include "TestHttpServer.h"

#include "app/SubsystemTexts.h"
#include "pages/QuorIndexFile.h"
#include "pages/uQuorList.h"

#include <QLayout>
#include <QListWidget>
#include <QStringEncoder>
#include <QtTest>

namespace {
// Returns the list rows' texts in order, so comparisons check both the count and the order of
// lines.
QStringList entries(const TfrmQuorList &window)
{
    QStringList lines;
    for (int i = 0; i < window.LB->count(); ++i)
        lines << window.LB->item(i)->text();
    return lines;
}

// Encodes without a byte order mark. The rows that need one prepend its bytes themselves.
QByteArray utf16(const QString &text, QStringEncoder::Encoding encoding)
{
    return QStringEncoder(encoding)(text);
}
}

// The tests exercise both a direct FormActivate call and activation by the window system. Every
// case writes QUOR.QIDX into its own core folder.
class TestQuorList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowShape();
    void readsTheFile_data();
    void readsTheFile();
    void missingOrUnreadableFileKeepsTheList();
    void activationReadsTheFileAgain();
    void shownWithTheFileListsItWithoutActivation();
    void doubleClickOpensTheLine();
    void doubleClickWithoutSelection();

private:
    TestHttpServer server_;
};

void TestQuorList::initTestCase()
{
    TestEnvironment::quietEngineMessages();
    // Target pages for the double-click cases. Each case tells them apart by the request counts
    // for these paths.
    server_.page("/first", "<html><body>first</body></html>");
    server_.page("/second", "<html><body>second</body></html>");
    server_.start();
}

// Checks the fixed window setup and that ShowHideQuorListWindowlet1Click toggles between hidden
// and visible.
void TestQuorList::windowShape()
{
    CoreUnderTest core(QStringLiteral("shape"), server_.base() + "/");
    TfrmQuorList window(core.notices, *core->WB, pagesTexts());
    QCOMPARE(window.objectName(), QStringLiteral("frmQuorList"));
    QCOMPARE(window.windowTitle(), QStringLiteral("QuorClickList"));
    QCOMPARE(window.size(), QSize(484, 316));
    // A tool window without minimize or maximize buttons.
    QVERIFY(window.windowFlags().testFlag(Qt::Tool));
    QVERIFY(!window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(window.layout()->contentsMargins(), QMargins(3, 3, 3, 3));
    QCOMPARE(window.LB->selectionMode(), QAbstractItemView::SingleSelection);
    // The placeholder is in the list from construction, before any activation has read the file.
    QCOMPARE(entries(window), QStringList{QStringLiteral("No file named QUOR.QIDX found in current Vintra folder!")});
    QVERIFY(window.isHidden());
    ShowHideQuorListWindowlet1Click(window);
    QVERIFY(window.isVisible());
    ShowHideQuorListWindowlet1Click(window);
    QVERIFY(window.isHidden());
}

// Each row pairs raw file bytes with the lines the list must show. CR LF, LF and lone CR all end a
// line, and a final line end adds no empty last line.
void TestQuorList::readsTheFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    const QStringList abc{"http://a/", "http://b/", "http://c/"};
    QTest::newRow("CR LF, final line end") << QByteArray("http://a/\r\nhttp://b/\r\nhttp://c/\r\n") << abc;
    QTest::newRow("LF, final line end") << QByteArray("http://a/\nhttp://b/\nhttp://c/\n") << abc;
    QTest::newRow("CR, final line end") << QByteArray("http://a/\rhttp://b/\rhttp://c/\r") << abc;
    QTest::newRow("mixed, no final line end") << QByteArray("http://a/\r\nhttp://b/\nhttp://c/") << abc;
    // Lines are taken whole: no trimming, and no skipping of blank or "#" lines.
    QTest::newRow("lines used whole") << QByteArray("  http://a/ \n\n# not a comment\n")
                                      << QStringList{"  http://a/ ", "", "# not a comment"};
    QTest::newRow("two line ends at the end") << QByteArray("http://a/\n\n") << QStringList{"http://a/", ""};
    // An empty file gives an empty list, not the placeholder.
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    const QString accented = QStringLiteral("http://caf\u00E9.example/na\u00EFve");
    // A mark chooses the encoding. Without one, valid UTF-8 is read as UTF-8.
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + accented.toUtf8() + "\r\nhttp://b/\r\n"
                                     << QStringList{accented, "http://b/"};
    QTest::newRow("UTF-8 without mark") << accented.toUtf8() + "\n" << QStringList{accented};
    QTest::newRow("UTF-16 LE with mark")
        << QByteArray("\xFF\xFE") + utf16(accented + "\r\nhttp://b/\r\n", QStringEncoder::Utf16LE)
        << QStringList{accented, "http://b/"};
    QTest::newRow("UTF-16 BE with mark") << QByteArray("\xFE\xFF") + utf16(accented + "\rhttp://b/", QStringEncoder::Utf16BE)
                                         << QStringList{accented, "http://b/"};
    // The Latin-1 bytes of the accented text, which are not valid UTF-8, must still come back as
    // the same accented text.
    QTest::newRow("single-byte") << accented.toLatin1() + "\r\n" << QStringList{accented};
}

void TestQuorList::readsTheFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    CoreUnderTest core(QStringLiteral("read"), server_.base() + "/");
    TfrmQuorList window(core.notices, *core->WB, pagesTexts());
    // The file is looked for as "QUOR.QIDX" directly in the core's folder.
    QCOMPARE(QuorIndexPath(), core.folder + "QUOR.QIDX");
    QVERIFY(TestEnvironment::writeFile(core.folder + "QUOR.QIDX", bytes));
    window.FormActivate();
    QCOMPARE(entries(window), lines);
}

// Once lines have been read, a missing or unopenable file leaves them in place. The placeholder
// appears only while nothing has been read yet, and no case shows a notice.
void TestQuorList::missingOrUnreadableFileKeepsTheList()
{
    CoreUnderTest core(QStringLiteral("missing"), server_.base() + "/");
    TfrmQuorList window(core.notices, *core->WB, pagesTexts());
    const QString path = core.folder + "QUOR.QIDX";
    window.FormActivate();
    // The placeholder text comes from pagesTexts, the same text the window was given.
    QCOMPARE(entries(window), QStringList{pagesTexts().quorListPlaceholder});

    QVERIFY(TestEnvironment::writeFile(path, "http://a/\nhttp://b/\n"));
    window.FormActivate();
    const QStringList read{"http://a/", "http://b/"};
    QCOMPARE(entries(window), read);

    QVERIFY(QFile::remove(path));
    window.FormActivate();
    QCOMPARE(entries(window), read);

    // A name that cannot be read as a file.
    QVERIFY(QDir().mkdir(path));
    // A directory now stands at the file's path, so opening it as a file fails.
    window.FormActivate();
    QCOMPARE(entries(window), read);
    QVERIFY(core.notices.messages().isEmpty());
}

// Activation comes from the window system here, not from a FormActivate call. The QTRY macros wait
// because activation arrives asynchronously.
void TestQuorList::activationReadsTheFileAgain()
{
    CoreUnderTest core(QStringLiteral("activate"), server_.base() + "/");
    TfrmQuorList window(core.notices, *core->WB, pagesTexts());
    QVERIFY(TestEnvironment::writeFile(core.folder + "QUOR.QIDX", "http://a/\n"));
    window.show();
    window.activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(entries(window), QStringList{"http://a/"}, 5000);

    // Edited meanwhile: the next activation shows the new lines.
    QVERIFY(TestEnvironment::writeFile(core.folder + "QUOR.QIDX", "http://b/\nhttp://c/\n"));
    // A second window takes activation away, so the later activateWindow delivers a new activation
    // and does not hit an already active window.
    QWidget other;
    other.show();
    other.activateWindow();
    // Waiting for the loss of activation first ensures the re-activation below really is a fresh
    // event.
    QTRY_VERIFY_WITH_TIMEOUT(!window.isActiveWindow(), 5000);
    window.activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(entries(window), (QStringList{"http://b/", "http://c/"}), 5000);
}

// Showing through the toggle reads the file too, even though the window never becomes active.
void TestQuorList::shownWithTheFileListsItWithoutActivation()
{
    CoreUnderTest core(QStringLiteral("shown"), server_.base() + "/");
    QVERIFY(TestEnvironment::writeFile(core.folder + "QUOR.QIDX", "http://a/\nhttp://b/\n"));
    TfrmQuorList window(core.notices, *core->WB, pagesTexts());
    // Keeps the window off the screen, so the system does not activate it and only the show path
    // can have filled the list.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    ShowHideQuorListWindowlet1Click(window);
    QVERIFY(window.isVisible());
    QVERIFY(!window.isActiveWindow());
    // The placeholder is for a missing file only.
    QCOMPARE(entries(window), (QStringList{"http://a/", "http://b/"}));
}

void TestQuorList::doubleClickOpensTheLine()
{
    CoreUnderTest core(QStringLiteral("open"), server_.base() + "/");
    TfrmQuorList window(core.notices, *core->WB, pagesTexts());
    // Shown off-screen so the list has real item geometry for the mouse events below.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QVERIFY(TestEnvironment::writeFile(core.folder + "QUOR.QIDX", (server_.base() + "/first\n" + server_.base() + "/second\n").toUtf8()));
    // The file is written after the show, so it is this call that puts the two lines into the
    // list.
    window.FormActivate();

    QListWidget *LB = window.LB;
    // The centre of row 1 in viewport coordinates, where the mouse events are delivered.
    const QPoint second = LB->visualItemRect(LB->item(1)).center();
    // A double-click as the system delivers it: press, release, double-click, release.
    QTest::mouseClick(LB->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(LB->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseRelease(LB->viewport(), Qt::LeftButton, {}, second);
    // Row 1 is current, so the double-click acted on the second line.
    QCOMPARE(LB->currentRow(), 1);
    QVERIFY(WaitForBrowser(*core->WB, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    QCOMPARE(core->WB->LocationURL(), server_.base() + "/second");
    QCOMPARE(BodyText(*core->WB), QStringLiteral("second"));
    // Only the selected line is opened, never the first one.
    QCOMPARE(server_.countRequests("/first"), 0);
    QVERIFY(core.notices.messages().isEmpty());
}

// No click was made, so no row is current. The double-click handler then reports the notice and
// opens nothing.
void TestQuorList::doubleClickWithoutSelection()
{
    CoreUnderTest core(QStringLiteral("no-selection"), server_.base() + "/");
    TfrmQuorList window(core.notices, *core->WB, pagesTexts());
    QVERIFY(TestEnvironment::writeFile(core.folder + "QUOR.QIDX", (server_.base() + "/first\n").toUtf8()));
    window.FormActivate();
    window.LBDblClick();
    QCOMPARE(core.notices.messages(), QStringList{QStringLiteral("Cannot reach this page!")});
    // Runs the event loop for 300 ms, so any load it did start would have reached the server.
    WaitUntil([] { return false; }, QDeadlineTimer(300));
    QCOMPARE(server_.countRequests("/first"), 0);
}

QTEST_MAIN(TestQuorList)
#include "tst_quor_list.moc"
