/*
 * Checks in isolation the parts of a capture run that do not depend on a loaded template. These
 * cover text splitting, timed caption and pause behaviour, thumbnails, memory of pages already
 * met, heap trimming, and the displays driven by the assistant and working browsers. Most tests
 * build their own FormState, with a RunPresenter where a component writes through one, and read
 * the results back from it. Tests that need a browser wait for its load with WaitForBrowser before
 * checking.
 */
#include "app/FormState.h"
#include "app/RunPresenter.h"
#include "browser/EventWait.h"
#include "browser/QuorBrowser.h"
#include "capture/CaptureRun.h"
#include "capture/ExtraDataCollection.h"
#include "capture/PageThumbnail.h"
#include "capture/RunWaits.h"
#include "installation/Globals.h"
#include "texts/MessageTexts.h"
#include "texts/Notices.h"

#include "TestEnvironment.h"

#include "capture/PagesMet.h"

#include <QtTest>

#include <cstdlib>
#include <vector>

namespace {
// Template getter given to ExtraDataCollection; it reports that no template is loaded.
TPlugin *NoTemplate() { return nullptr; }

// Bound to the message texts, as the shell binds them.
const ExtraDataTexts ExtraTexts{sNoTemplate,       sBrowserReady,      sDoneCollecting,
                                sGettingExtraData, sExtractionStarted, sTemplateFailed};
}

// The pieces of a capture run that need no template.
class TestCaptureHelpers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { TestEnvironment::quietEngineMessages(); }
    void splitRecordLine_data();
    void splitRecordLine();
    void bufferLines_data();
    void bufferLines();
    void scrollcaptionRunsThroughTheText();
    void aPauseOfNothingLetsWaitingEventsGoFirst();
    void lineCount();
    void thumbnailPixels();
    void blankPageThumbnail();
    void thumbnailsShareOneCanvas();
    void pagesThatComeBackAreKnown_data();
    void pagesThatComeBackAreKnown();
    void memoryTrimKeepsAWorkingPad();
    void assistantTicker();
    void workingBrowserDisplay_data();
    void workingBrowserDisplay();
};

void TestCaptureHelpers::splitRecordLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("fields");
    // Fields are split on ¤, and missing fields become empty strings up to the column count.
    QTest::newRow("fewer fields than columns") << "a¤b" << 3 << QStringList{"a", "b", ""};
    QTest::newRow("no separator") << "alone" << 3 << QStringList{"alone", "", ""};
    QTest::newRow("trailing separator") << "a¤" << 2 << QStringList{"a", ""};
    // Fields beyond the column count are dropped.
    QTest::newRow("surplus dropped") << "a¤b¤c¤d" << 2 << QStringList{"a", "b"};
    // An empty line still yields one empty field per column.
    QTest::newRow("empty line") << "" << 2 << QStringList{"", ""};
    QTest::newRow("two surplus columns") << "x¤y¤z" << 5 << QStringList{"x", "y", "z", "", ""};
}

void TestCaptureHelpers::splitRecordLine()
{
    QFETCH(QString, line);
    QFETCH(int, columns);
    QFETCH(QStringList, fields);
    QCOMPARE(CaptureRun::SplitRecordLine(line, columns), fields);
}

void TestCaptureHelpers::bufferLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // A final line break adds no empty line, and an empty text gives an empty list rather than one
    // empty line.
    QTest::newRow("final line break adds nothing") << "a\nb\n" << QStringList{"a", "b"};
    QTest::newRow("empty line in the middle") << "a\n\nb" << QStringList{"a", "", "b"};
    // CR LF and a lone CR each count as a single break.
    QTest::newRow("CR LF and CR") << "a\r\nb\rc" << QStringList{"a", "b", "c"};
    QTest::newRow("empty text") << "" << QStringList{};
}

void TestCaptureHelpers::bufferLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(CaptureRun::BufferLines(text), lines);
}

void TestCaptureHelpers::scrollcaptionRunsThroughTheText()
{
    FormState state;
    RunPresenter view(state);
    state.setCaption(QStringLiteral("kept"));
    QStringList captions;
    connect(&state, &FormState::captionChanged, this, [&](const QString &c) { captions << c; });
    CaptionTicker ticker;
    bool done = false;
    // The finish callback is called from the ticker's own timer after its last step.
    ticker.start(view, QStringLiteral("0123456789"), [&] { done = true; });
    QVERIFY(!done); // it goes on by its timer
    QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
    // Worked case: 51 captions. First come 50 scrolling steps, where step i shows the 32-character
    // padded text from position i mod 33: step 31 is "9", step 32 is empty, and step 33 starts
    // over. Last comes the caption saved before the start.
    QCOMPARE(captions.size(), 51);
    QCOMPARE(captions.at(0), QString(22, QLatin1Char(' ')) + QStringLiteral("0123456789"));
    QCOMPARE(captions.at(31), QStringLiteral("9"));
    QCOMPARE(captions.at(32), QString()); // empty after 33 steps
    QCOMPARE(captions.at(33), QString(22, QLatin1Char(' ')) + QStringLiteral("0123456789"));
    QCOMPARE(captions.last(), QStringLiteral("kept"));
    QCOMPARE(state.caption(), QStringLiteral("kept"));
}

void TestCaptureHelpers::aPauseOfNothingLetsWaitingEventsGoFirst()
{
    RunWait wait;
    bool fired = false;
    bool paused = false;
    bool firedBeforeTheRunWentOn = false;
    QTimer::singleShot(0, this, [&] { fired = true; });
    // Even with a zero pause and a condition that never ends it early, the continuation runs later
    // from the event loop, after the zero timer queued before it.
    wait.pause(0, [] { return false; }, [&] {
        paused = true;
        firedBeforeTheRunWentOn = fired;
    });
    QVERIFY(!paused); // never in place
    QTRY_VERIFY(paused);
    QVERIFY(firedBeforeTheRunWentOn);
}

void TestCaptureHelpers::lineCount()
{
    FormState state;
    QList<qint64> badge;
    connect(&state, &FormState::lineCountChanged, this, [&](qint64 n) { badge << n; });
    // Panel 2 shows the count followed by the given words, and each call also emits the count.
    state.showLineCount(0, QStringLiteral("lines in grid"));
    QCOMPARE(state.statusPanel(2), QStringLiteral("0 lines in grid"));
    state.showLineCount(1, QStringLiteral("lines in grid"));
    QCOMPARE(state.statusPanel(2), QStringLiteral("1 lines in grid"));
    // A count of 0 is emitted too, not skipped.
    QCOMPARE(badge, (QList<qint64>{0, 1}));
}

void TestCaptureHelpers::thumbnailPixels()
{
    QImage page(1024, 768, QImage::Format_RGB32);
    page.fill(Qt::white);
    // The page is scaled into a fixed 130 by 130 square whatever its size.
    const QImage thumb = ThumbnailOf(page, QStringLiteral("2"));
    QCOMPARE(thumb.size(), QSize(130, 130));
    // The frame corners and the middle of the top edge are black.
    for (const QPoint &edge : {QPoint(0, 0), QPoint(129, 0), QPoint(129, 129), QPoint(0, 129), QPoint(64, 0)})
        QCOMPARE(thumb.pixelColor(edge), QColor(Qt::black));
    QCOMPARE(thumb.pixelColor(20, 20), QColor(Qt::white));
    // " 2 " on red, from (60, 60): its leading blank shows the red background.
    QCOMPARE(thumb.pixelColor(60, 60), QColor(Qt::red));
    QCOMPARE(thumb.pixelColor(59, 59), QColor(Qt::white));
    // Pixels with a low red channel in the label area show that the digit was drawn over the red
    // background.
    int dark = 0;
    for (int x = 60; x < 90; ++x)
        for (int y = 60; y < 80; ++y)
            dark += thumb.pixelColor(x, y).red() < 100;
    QVERIFY2(dark > 5, "the label's digit is written");
}

void TestCaptureHelpers::blankPageThumbnail()
{
    QWidget window;
    // Shown off screen, so the widget can paint without a visible window.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(800, 600);
    TQuorBrowser browser(QStringLiteral("b"), &window);
    browser.view()->resize(800, 600);
    QCOMPARE(WebBrowserScreenShot(browser, QStringLiteral("2")), QImage()); // nothing shown yet
    window.show();
    browser.Navigate(QStringLiteral("about:blank"));
    QVERIFY(WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    const QImage thumb = WebBrowserScreenShot(browser, QStringLiteral("2"));
    QCOMPARE(thumb.size(), QSize(130, 130));
    // The same layout as the plain image: a white page area, a black frame and a red label
    // background.
    QCOMPARE(thumb.pixelColor(20, 100), QColor(Qt::white));
    QCOMPARE(thumb.pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(thumb.pixelColor(60, 60), QColor(Qt::red));
}

// Page after page drawn into the same canvas: each thumbnail shows its own
// page, never the one before.
void TestCaptureHelpers::thumbnailsShareOneCanvas()
{
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(800, 600);
    TQuorBrowser browser(QStringLiteral("b"), &window);
    browser.view()->resize(800, 600);
    window.show();
    // Passed by reference to each screenshot so it is reused; its bits must stay at the same
    // address from page to page.
    QImage canvas;
    const uchar *firstCanvas = nullptr;
    // Blue, green, then blue again, so a thumbnail left over from the previous page would fail the
    // colour check.
    for (const QColor colour : {QColor(0, 0, 255), QColor(0, 160, 0), QColor(0, 0, 255)}) {
        browser.LoadHtml(QStringLiteral("<html><body style='margin:0;background:%1'></body></html>").arg(colour.name()),
                         QUrl(QStringLiteral("http://127.0.0.1/")));
        QVERIFY(WaitForBrowser(browser, READYSTATE_COMPLETE, QDeadlineTimer(15000)));
        // The first frame of a new document may lag its load by a moment.
        QImage thumb;
        QVERIFY(WaitUntil(
            [&] {
                // Retried until the thumbnail shows this page's colour.
                thumb = WebBrowserScreenShot(browser, QStringLiteral("7"), canvas);
                return !thumb.isNull() && thumb.pixelColor(20, 100) == colour;
            },
            QDeadlineTimer(15000)));
        QCOMPARE(thumb.size(), QSize(130, 130));
        QCOMPARE(thumb.pixelColor(0, 0), QColor(Qt::black));
        if (!firstCanvas)
            firstCanvas = canvas.constBits();
        // The same buffer every time: the canvas is drawn into, not reallocated.
        QCOMPARE(canvas.constBits(), firstCanvas);
    }
}

// Memory one page takes and hands back is kept; a page that freed more
// than the pad has it handed back.
void TestCaptureHelpers::memoryTrimKeepsAWorkingPad()
{
    // Blocks of 64 KB come from the heap (larger ones may be mapped on
    // their own and go back to the system when freed); a fence block after
    // them keeps their memory from being the heap's top, which free() would
    // give back by itself.
    constexpr std::size_t Block = 64 * 1024;
    auto takeAndFree = [](std::size_t bytes) {
        std::vector<void *> blocks;
        for (std::size_t taken = 0; taken < bytes; taken += Block)
            blocks.push_back(std::malloc(Block));
        void *fence = std::malloc(Block);
        for (void *b : blocks)
            std::free(b);
        return fence;
    };
    MemoryTrim trim;
    QVERIFY2(trim(), "the first trim runs whatever is held");
    std::vector<void *> fences;
    for (int page = 0; page < 3; ++page) {
        // Each of these pages frees a quarter of the pad. The fences are freed only after the last
        // check, since freeing one earlier could let the blocks below it go back without the trim.
        fences.push_back(takeAndFree(MemoryTrim::WorkingPadBytes / 4));
        QVERIFY2(!trim(), "what a page takes and hands back is kept");
    }
    fences.push_back(takeAndFree(3 * MemoryTrim::WorkingPadBytes));
    QVERIFY2(trim(), "three times the pad freed at once is handed back");
    QVERIFY2(!trim(), "nothing freed since");
    for (void *f : fences)
        std::free(f);
}

void TestCaptureHelpers::assistantTicker()
{
    CaptionPrefix = QStringLiteral("Vintra - ");
    // Worked case: with the prefix above, the bare caption is the prefix plus the extraction text.
    // Within a run, each call appends " ¤ n", for n from 1 to 11.
    const QString bare = QStringLiteral("Vintra - Extraction process started... Please wait! ");
    QStringList expected;
    expected << bare;
    QString grown = bare;
    for (int n = 1; n <= 11; ++n) {
        grown += QStringLiteral(" ¤ ") + QString::number(n);
        expected << grown;
    }
    // After eleven additions the caption goes back to the bare text, so calls 13 and 14 both show
    // it.
    expected << bare << bare;

    FormState state;
    RunPresenter view(state);
    // A run is in progress; the caption is only grown while the run badge is on.
    state.setRunBadge(true);
    const QString makerName = QStringLiteral("quorware");
    RecordingNotices notices;
    ExtraDataCollection extras(view, notices, NoTemplate, makerName, ExtraTexts);
    TQuorBrowser assistant(QStringLiteral("assist"));
    // The counter starts at 0, so the first call shows the bare text.
    extras.AssistNavCount = 0;
    QStringList captions;
    for (int i = 0; i < 14; ++i) {
        extras.AssistantProgress(assistant);
        captions << state.caption();
    }
    QCOMPARE(captions, expected);

    // Outside a run the caption is only set back to the bare text.
    state.setRunBadge(false);
    state.setCaption(QStringLiteral("other"));
    extras.AssistNavCount = 5;
    extras.AssistantProgress(assistant);
    QCOMPARE(state.caption(), QStringLiteral("other"));
}

void TestCaptureHelpers::workingBrowserDisplay_data()
{
    QTest::addColumn<QString>("leaving");
    QTest::addColumn<QString>("indicator");
    // The expected indicator is the done text with the address, all in upper case.
    QTest::newRow("detail page") << "http://shop.test/detail/7" << "DONE COLLECTING DATA FROM: HTTP://SHOP.TEST/DETAIL/7";
    // Leaving the maker's site, whatever the case of its name, or a blank page, leaves the
    // indicator's text as it was. It reads back upper-cased, so "before" comes back as "BEFORE".
    QTest::newRow("maker's site") << "http://www.QuorWare.example/filedate.php" << "BEFORE";
    QTest::newRow("blank page") << "about:blank" << "BEFORE";
}

void TestCaptureHelpers::workingBrowserDisplay()
{
    QFETCH(QString, leaving);
    QFETCH(QString, indicator);
    FormState state;
    RunPresenter view(state);
    state.setIndicator(QStringLiteral("before"));
    const QString makerName = QStringLiteral("quorware");
    RecordingNotices notices;
    ExtraDataCollection extras(view, notices, NoTemplate, makerName, ExtraTexts);
    TQuorBrowser wb2(QStringLiteral("wb2"));
    // The loaded HTML takes this address as its location, which is the address wb2 is leaving.
    wb2.LoadHtml(QStringLiteral("<p>x</p>"), QUrl(leaving));
    QVERIFY(WaitForBrowser(wb2, READYSTATE_COMPLETE, QDeadlineTimer(10000)));
    QCOMPARE(wb2.LocationURL(), QUrl(leaving).toString());
    // The handler takes the address being left from wb2's current location.
    extras.wb2BeforeNavigate2(wb2);
    QCOMPARE(state.indicator(), indicator);
    // The status line shows the same text as the indicator.
    QCOMPARE(state.statusLine(), indicator);
}

void TestCaptureHelpers::pagesThatComeBackAreKnown_data()
{
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<QString>("later");
    QTest::addColumn<int>("found");
    QTest::newRow("the same address is the same page") << "http://a.test/list?p=2" << "http://a.test/list?p=2" << 1;
    // Addresses are compared in normalised form: a default port written out and dot segments still
    // name the same page.
    QTest::newRow("the default port written out is the same page") << "http://a.test/list" << "http://a.test:80/list" << 1;
    QTest::newRow("dot segments are the same page") << "https://a.test/x/list" << "https://a.test/x/y/../list" << 1;
    // A different query or a non-default port makes a different address.
    QTest::newRow("another query is another page") << "http://a.test/list?p=2" << "http://a.test/list?p=3" << 0;
    QTest::newRow("another port is another site") << "http://a.test/list" << "http://a.test:8080/list" << 0;
}

void TestCaptureHelpers::pagesThatComeBackAreKnown()
{
    QFETCH(QString, earlier);
    QFETCH(QString, later);
    QFETCH(int, found);
    PagesMet met;
    // Noted as page 1 with its records text. Each lookup returns the page number it finds, or 0
    // for none.
    met.note(1, earlier, QStringLiteral("Ann\tBob"));
    QCOMPARE(met.atAddress(later), found);
    // Records are known whatever the address the page had.
    QCOMPARE(met.withRecords(QStringLiteral("Ann\tBob")), 1);
    QCOMPARE(met.withRecords(QStringLiteral("Cid")), 0);
    // clear forgets every noted page.
    met.clear();
    QCOMPARE(met.atAddress(earlier), 0);
}

QTEST_MAIN(TestCaptureHelpers)
#include "tst_capture_helpers.moc"
