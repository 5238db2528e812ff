// The template maker driven as a user drives it, in the real browser engine
// offscreen: buttons pressed and names typed with QTest; a click in the page
// is a script-dispatched sequence of mouse events (over, down, up, click) on
// what the page shows at the middle of the element, as the engine's view
// takes no QTest mouse events offscreen.
#include "app/TemplateFolders.h"
#include "app/TfrmVintra.h"
#include "app/VintraCore.h"
#include "browser/EventWait.h"
#include "browser/HostBrowser.h"
#include "browser/QuorBrowser.h"
#include "capture/CaptureRun.h"
#include "grid/GridModel.h"
#include "maker/TemplateMaker.h"
#include "plugins/PluginText.h"
#include "plugins/TemplateActivation.h"
#include "texts/MessageTexts.h"

#include "MakerSiteServer.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "TestWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QWebEngineView>
#include <QtTest>

#include <httplib.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Makes a fresh program folder whose index.ini sets only MakerSite, to
// TestEnvironment::closedPortBase(), and returns it with a closing slash so file names can be
// appended.
QString installation(const QString &name)
{
    const QString folder = TestEnvironment::freshFolder(name) + QLatin1Char('/');
    TestEnvironment::writeFile(folder + "index.ini", "[Application]\nMakerSite=" + TestEnvironment::closedPortBase().toUtf8() + "\n");
    return folder;
}

// What the demo site's results pages hold: the distinct detail pages they
// link to, and the e-mail addresses on those pages.
struct DemoSiteContent {
    QSet<QString> detailPages;
    QSet<QString> emails;
};
DemoSiteContent ReadDemoSite()
{
    DemoSiteContent content;
    const QDir site(DemoSiteServer::defaultFolder());
    const QRegularExpression link(QStringLiteral("href=\"(detail/[0-9]+\\.html)\""));
    const QRegularExpression mail(QStringLiteral("href=\"mailto:([^\"?]*)"));
    for (const QString &page : site.entryList({QStringLiteral("results-*.html")})) {
        QFile f(site.filePath(page));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = link.globalMatch(text); m.hasNext();)
            content.detailPages.insert(m.next().captured(1));
    }
    for (const QString &detail : content.detailPages) {
        QFile f(site.filePath(detail));
        if (f.open(QIODevice::ReadOnly)) {
            const QRegularExpressionMatch m = mail.match(QString::fromUtf8(f.readAll()));
            if (m.hasMatch())
                content.emails.insert(m.captured(1));
        }
    }
    return content;
}

// Hands condition to WaitUntil with a deadline of ms milliseconds, 30000 unless given.
bool Eventually(const std::function<bool()> &condition, int ms = 30000)
{
    return WaitUntil(condition, QDeadlineTimer(ms));
}

// Answers every message box that opens with `answer`, keeping its text.
class MessageBoxAnswerer : public QObject {
public:
    // Polls every 50 ms for the active modal widget. A message box has its text recorded, then the
    // answer button clicked, or the box closed when it has no such button. Text is recorded before
    // answering, so texts.size() counts the boxes seen.
    explicit MessageBoxAnswerer(QMessageBox::StandardButton answer) : answer_(answer)
    {
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts << box->text();
                if (QAbstractButton *b = box->button(answer_))
                    b->click();
                else
                    box->close();
            }
        });
        timer_.start();
    }
    QStringList texts;

private:
    QMessageBox::StandardButton answer_;
    QTimer timer_;
};
}

// The two servers are started once in initTestCase and serve every test; the window and its
// program folder are made anew for each test by init and dropped by cleanup.
class TestTemplateMaker : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void demoTemplateMadeInTheWindowCapturesTheWholeSite();
    void pageWithoutRecordsStartsEmptyAndAClickedRecordBeginsIt();
    void badClicksAreToldAndTheTemplateCanStillBeSaved_data();
    void badClicksAreToldAndTheTemplateCanStillBeSaved();
    void savingOverATemplateAsksFirst();
    void installedProgramSavesToTheUsersTemplates();
    void openOffersTheProgramsAndTheUsersTemplates();

private:
    void openMaker(const QUrl &page);
    // Clicks, with the mouse, the first element matching selector in the page.
    void clickInPage(const QString &selector);
    QPushButton &button(const char *name) { return *Child<QPushButton>(*window_, QLatin1String(name)); }
    maker::TemplateMaker &maker() { return *Child<maker::TemplateMaker>(*window_, QStringLiteral("templateMaker")); }
    int columnNamed(const QString &caption);

    DemoSiteServer demo_;
    TestHttpServer site_;
    std::unique_ptr<TfrmVintra> window_;
    QString folder_;
};

// site_ holds small pages for cases the demo does not cover: an article with no records, a list of
// two records, and a table of four records whose cells hold a same-page link, a link to a slow
// page and plain text.
void TestTemplateMaker::initTestCase()
{
    TestEnvironment::quietEngineMessages();
    demo_.start();
    site_.page("/article", "<html><body><h1>One article</h1><p>Some text about nothing in particular.</p></body></html>");
    // Two records only: too few for the detection, which wants three alike.
    site_.page("/list", "<html><body><h1>Shops</h1><div id='shops'>"
                        "<div class='shop'><b>Anna's</b> <i>Oslo</i></div><div class='shop'><b>Bert's</b> <i>Tromsø</i></div>"
                        "</div><p id='footer'>Nothing more here.</p></body></html>");
    // Row k has a name link to #top, a more link to /never/k and a City k cell, for k from 1 to 4.
    std::string records;
    for (int k = 1; k <= 4; ++k)
        records += "<tr class='r'><td class='n'><a href='#top'>Shop " + std::to_string(k)
                   + "</a></td><td class='m'><a href='/never/" + std::to_string(k) + "'>more</a></td><td class='c'>City "
                   + std::to_string(k) + "</td></tr>";
    site_.page("/records", "<html><body><h1 id='top'>Shops</h1><table><thead><tr><th>Name</th><th>More</th><th>City</th>"
                           "</tr></thead><tbody>" + records + "</tbody></table><p id='footer'>The end.</p></body></html>");
    // A detail page that never comes within the maker's patience.
    site_.get(R"(/never/\d+)", [](const httplib::Request &, httplib::Response &res) {
        // Four seconds, longer than the 1500 ms detail page timeout that
        // badClicksAreToldAndTheTemplateCanStillBeSaved sets.
        std::this_thread::sleep_for(std::chrono::seconds(4));
        res.set_content("<html><body>late</body></html>", "text/html");
    });
    site_.start();
}

// Both settings stores are cleared so nothing saved by an earlier test reaches this window; each
// test gets its own program folder, and the window gets a fixed size.
void TestTemplateMaker::init()
{
    QSettings(QStringLiteral("Quorware"), QStringLiteral("VintraMain")).clear();
    QSettings(QStringLiteral("Quorware"), QStringLiteral("Main")).clear();
    folder_ = installation(QStringLiteral("maker"));
    window_ = StartTestWindow(folder_);
    window_->resize(1280, 900);
}

void TestTemplateMaker::cleanup()
{
    // A capture still running, as after a failed check, is stopped with itiCaptureItemClick and
    // waited for up to 120 seconds before the window is destroyed.
    if (window_ && window_->core().capture().isRunning()) {
        window_->core().capture().itiCaptureItemClick();
        QTRY_VERIFY_WITH_TIMEOUT(!window_->core().capture().isRunning(), 120000);
    }
    window_.reset();
}

// Loads page and waits up to 15 seconds for it to be complete, then starts a new template; the
// maker panel must show and the maker be active. Returns only once the page's helper has answered
// at least once.
void TestTemplateMaker::openMaker(const QUrl &page)
{
    TQuorBrowser &WB = *window_->core().WB;
    WB.Navigate(page.toString());
    QVERIFY(WaitForBrowser(WB, READYSTATE_COMPLETE, QDeadlineTimer(15000)));
    Child<QAction>(*window_, QStringLiteral("acNewTemplate"))->trigger();
    QVERIFY(Child<QWidget>(*window_, QStringLiteral("makerPanel"))->isVisible());
    QVERIFY(maker().active());
    // The page's helper has answered: the records are outlined.
    QVERIFY(Eventually([&] { return maker().picker().answers() > 0; }));
}

void TestTemplateMaker::clickInPage(const QString &selector)
{
    TQuorBrowser &WB = *window_->core().WB;
    // As a user, who sees the outlines and the highlight once the page has them.
    QVERIFY(Eventually([&] { return maker().picker().pageInStep(); }));
    // The element is brought into view; then whatever the page shows at its
    // middle gets the mouse's events, as from a user's click there.
    const QString literal =
        QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    // The script returns nothing when no element matches or nothing is at the point, covered when
    // what is there lies outside the element, and clicked otherwise. The events go to the element
    // found at the point, not the matched one, so anything lying over it takes them, as it would a
    // real click.
    const QString clicked = EvaluateToText(
        WB, QStringLiteral("(function () { var e = document.querySelector(%1); if (!e) return 'nothing';"
                           " e.scrollIntoView({block: 'center'}); var r = e.getBoundingClientRect();"
                           " var x = r.left + r.width / 2, y = r.top + r.height / 2;"
                           " var t = document.elementFromPoint(x, y); if (!t) return 'nothing';"
                           " var o = {bubbles: true, cancelable: true, view: window, clientX: x, clientY: y, button: 0};"
                           " t.dispatchEvent(new MouseEvent('mouseover', o));"
                           " t.dispatchEvent(new MouseEvent('mousedown', o));"
                           " t.dispatchEvent(new MouseEvent('mouseup', o));"
                           " t.dispatchEvent(new MouseEvent('click', o));"
                           " return e.contains(t) ? 'clicked' : 'covered'; })()")
                .arg(literal));
    QCOMPARE(clicked, QStringLiteral("clicked"));
}

// Index of the first draft column with that caption, or -1 when none has it.
int TestTemplateMaker::columnNamed(const QString &caption)
{
    const auto &columns = maker().draft().settings().columns;
    for (std::size_t k = 0; k < columns.size(); ++k)
        if (columns[k].caption == caption)
            return int(k);
    return -1;
}

// The demo template is made with the maker, saved, and then used to capture the whole demo site,
// whose rows and e-mails are checked against what ReadDemoSite finds in the site's files.
void TestTemplateMaker::demoTemplateMadeInTheWindowCapturesTheWholeSite()
{
    QElapsedTimer making;
    making.start();
    openMaker(demo_.url(QStringLiteral("results-1.html")));
    // Detection: the twelve records of the page, the next link found.
    QCOMPARE(maker().recordsOnPage(), 12);
    auto *preview = Child<QTableWidget>(*window_, QStringLiteral("makerPreview"));
    QVERIFY(preview->rowCount() > 0);
    QCOMPARE(maker().draft().settings().next.kind, filetemplate::NextKind::Link);
    const int name = columnNamed(QStringLiteral("Name"));
    const int phone = columnNamed(QStringLiteral("Phone"));
    QVERIFY2(name >= 0 && phone >= 0, "detection names the columns after the table's header");
    // Preview row 0 is the first record of results-1.html.
    QCOMPARE(preview->item(0, name)->text(), QStringLiteral("Café Müller"));

    // One column renamed in place, one key column ticked.
    auto *columns = Child<QListWidget>(*window_, QStringLiteral("makerColumns"));
    // Rows of makerColumns follow the draft's column order, so the indices from columnNamed select
    // the matching items; editing an item's text renames its column and ticking its box makes it a
    // key.
    columns->setCurrentRow(name);
    columns->item(name)->setText(QStringLiteral("Business"));
    columns = Child<QListWidget>(*window_, QStringLiteral("makerColumns"));
    columns->item(phone)->setCheckState(Qt::Checked);
    QCOMPARE(maker().draft().settings().columns[std::size_t(name)].caption, QStringLiteral("Business"));
    QVERIFY(maker().draft().settings().columns[std::size_t(phone)].key);
    QCOMPARE(preview->horizontalHeaderItem(name)->text(), QStringLiteral("Business"));
    // The key mark is plain text, which every font draws.
    QCOMPARE(preview->horizontalHeaderItem(phone)->text(), QStringLiteral("Phone (key)"));

    // The detail link: the record's name, clicked in the page.
    QTest::mouseClick(&button("makerPickDetailLink"), Qt::LeftButton);
    // Pressing the button puts the maker in DetailLink mode before the page is clicked.
    QCOMPARE(maker().waitingFor(), maker::PagePicker::Mode::DetailLink);
    clickInPage(QStringLiteral("#results tr.record:nth-child(2) td.name a"));
    QVERIFY2(Eventually([&] { return !maker().draft().settings().detail.link.isEmpty(); }), qPrintable(maker().message()));
    // The click was the maker's: the page stayed where it was.
    QCOMPARE(window_->core().WB->LocationURL(), demo_.url(QStringLiteral("results-1.html")).toString());

    // The e-mail, clicked on the first record's detail page.
    QTest::mouseClick(&button("makerAddDetailColumn"), Qt::LeftButton);
    // Adding a detail column opens the first record's detail page and waits in Page mode; the
    // helper must answer again on that page before the click.
    QVERIFY2(Eventually([&] { return maker().waitingFor() == maker::PagePicker::Mode::Page; }), qPrintable(maker().message()));
    QVERIFY(window_->core().WB->LocationURL().contains(QStringLiteral("detail/0001.html")));
    QVERIFY(Eventually([&] { return maker().picker().answers() > 0; }));
    clickInPage(QStringLiteral("a.email"));
    QVERIFY2(Eventually([&] { return maker().draft().settings().hasDetailColumns(); }), qPrintable(maker().message()));
    // The maker returns to the results page once the detail column is made, and the preview then
    // holds the first record's e-mail from its detail page.
    QVERIFY(Eventually([&] { return !maker().visitingDetailPage(); }));
    QCOMPARE(window_->core().WB->LocationURL(), demo_.url(QStringLiteral("results-1.html")).toString());
    QVERIFY(!maker().previewRows().empty());
    const int email = columnNamed(QStringLiteral("E-mail"));
    QVERIFY(email >= 0);
    QCOMPARE(maker().previewRows().front().value(email), QStringLiteral("info@cafe-mueller.example"));

    // A second detail column: each shows its own value; then it goes again.
    const int columnsBefore = maker().draft().columnCount();
    QTest::mouseClick(&button("makerAddDetailColumn"), Qt::LeftButton);
    QVERIFY2(Eventually([&] { return maker().waitingFor() == maker::PagePicker::Mode::Page; }), qPrintable(maker().message()));
    QVERIFY(Eventually([&] { return maker().picker().answers() > 0; }));
    clickInPage(QStringLiteral("dd.city"));
    QVERIFY2(Eventually([&] { return maker().draft().columnCount() == columnsBefore + 1; }), qPrintable(maker().message()));
    QVERIFY(Eventually([&] { return !maker().visitingDetailPage(); }));
    QCOMPARE(maker().previewRows().front().value(email), QStringLiteral("info@cafe-mueller.example"));
    // The second detail column sits at index columnsBefore and shows the first record's city.
    QCOMPARE(maker().previewRows().front().value(columnsBefore), QStringLiteral("Z\u00FCrich"));
    auto *columnList = Child<QListWidget>(*window_, QStringLiteral("makerColumns"));
    columnList->setCurrentRow(columnsBefore);
    QTest::mouseClick(&button("makerRemove"), Qt::LeftButton);
    QCOMPARE(maker().draft().columnCount(), columnsBefore);
    // The demo's detail pages give the same without their scripts: the
    // capture may read them from their text.
    QVERIFY(!maker().draft().settings().detail.inBrowser);

    // A name typed, then saved: the template is opened at once.
    auto *nameBox = Child<QLineEdit>(*window_, QStringLiteral("makerName"));
    nameBox->clear();
    QTest::keyClicks(nameBox, QStringLiteral("Lakeside made"));
    QTest::mouseClick(&button("makerSave"), Qt::LeftButton);
    // The name typed becomes the file name with its blank turned into a hyphen: Lakeside made is
    // saved as templates/Lakeside-made.qtpj in the program folder.
    const QString saved = QDir(folder_).filePath(QStringLiteral("templates/Lakeside-made.qtpj"));
    QVERIFY2(QFile::exists(saved), qPrintable(maker().message()));
    // Its e-mail column comes from detail pages: the maker says what reads them.
    QCOMPARE(maker().message(), sMakerSavedWithDetails.arg(saved));
    // The saved template is the active one at once, under the name typed rather than the file
    // name.
    QVERIFY(window_->core().templates().active());
    QCOMPARE(QString::fromUtf16(window_->core().templates().active()->Instance()->GetTemplateName()), QStringLiteral("Lakeside made"));
    // The time from opening the maker to saving is only logged, not checked.
    const qint64 madeInMs = making.elapsed();
    qInfo("The demo template was made in %.1f s (detection, one rename, one key, detail link and e-mail clicked, saved)",
          madeInMs / 1000.0);
    Child<QPushButton>(*window_, QStringLiteral("makerClose"))->click();

    // The capture, with e-mails, from the first results page.
    TQuorBrowser &WB = *window_->core().WB;
    WB.Navigate(demo_.url(QStringLiteral("results-1.html")).toString());
    QVERIFY(WaitForBrowser(WB, READYSTATE_COMPLETE, QDeadlineTimer(15000)));
    // No delay between pages, so the capture of every results page fits in the 120 second wait
    // below.
    window_->core().options.delaySeconds = 0;
    // Any message box during the capture is answered OK and recorded; the last check requires that
    // none appeared.
    MessageBoxAnswerer answerer(QMessageBox::Ok);
    auto *wantsEmail = Child<QAction>(*window_, QStringLiteral("acSetWantsEmail"));
    // Triggering the action turns the e-mail option on, which isChecked confirms.
    wantsEmail->trigger();
    QVERIFY(wantsEmail->isChecked());
    Child<QAction>(*window_, QStringLiteral("acCapture"))->trigger();
    QVERIFY(Eventually([&] { return !window_->core().capture().isRunning(); }, 120000));

    const GridModel &grid = *window_->core().lv;
    // The renamed column keeps its new caption in the grid.
    QCOMPARE(grid.columnCaption(0), QStringLiteral("Business"));
    // Every record of the results pages once, each with the e-mail of its
    // detail page where that page has one.
    const DemoSiteContent site = ReadDemoSite();
    // Guards against an empty or unread site, which would let the comparisons below pass with
    // nothing in them.
    QVERIFY(site.emails.size() > 20);
    QSet<QString> emails;
    QStringList names;
    for (int r = 0; r < grid.rowCount(); ++r) {
        names << grid.value(r, 0);
        if (!grid.value(r, email).isEmpty())
            emails.insert(grid.value(r, email));
    }
    // One row per distinct detail page, so no record is missing or repeated across the results
    // pages; the e-mail set must equal the site's exactly.
    QCOMPARE(grid.rowCount(), int(site.detailPages.size()));
    QCOMPARE(emails, site.emails);
    QVERIFY2(names.contains(QStringLiteral("Café Müller")) && names.contains(QStringLiteral("Smith Plumbing")),
             qPrintable(names.join(QLatin1Char('|'))));
    QVERIFY2(answerer.texts.isEmpty(), qPrintable(answerer.texts.join(QLatin1Char('|'))));
}

// The article has no repeated parts and the two-shop list has too few, so detection finds nothing
// and the maker waits in Part mode for a click on a record.
void TestTemplateMaker::pageWithoutRecordsStartsEmptyAndAClickedRecordBeginsIt()
{
    openMaker(site_.url(QStringLiteral("/article")));
    QCOMPARE(maker().message(), sMakerNothingFound);
    QCOMPARE(Child<QTableWidget>(*window_, QStringLiteral("makerPreview"))->rowCount(), 0);
    QCOMPARE(maker().waitingFor(), maker::PagePicker::Mode::Part);

    openMaker(site_.url(QStringLiteral("/list")));
    QCOMPARE(maker().message(), sMakerNothingFound);
    // The user's click shows what a record is.
    clickInPage(QStringLiteral("#shops .shop:nth-child(2) i"));
    // Clicking the second shop's town makes a one-column draft; the two shops alike become its
    // records, Oslo and Tromsø in page order.
    QVERIFY2(Eventually([&] { return maker().draft().columnCount() == 1; }), qPrintable(maker().message()));
    QVERIFY(maker().draft().hasRecords());
    QCOMPARE(maker().recordsOnPage(), 2);
    QCOMPARE(maker().previewRows().size(), std::size_t(2));
    QCOMPARE(maker().previewRows()[0].value(0), QStringLiteral("Oslo"));
    QCOMPARE(maker().previewRows()[1].value(0), QStringLiteral("Tromsø"));
}

// The last column is the message the maker must show after the click; the fourth row's never is no
// message but selects the branch for a detail page that does not load.
void TestTemplateMaker::badClicksAreToldAndTheTemplateCanStillBeSaved_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("told");
    QTest::newRow("a click outside every record") << "makerAddColumn" << "#footer" << sMakerOutside;
    // #top is the same-page anchor of the name links in /records, and the message names it.
    QTest::newRow("a detail link that leads nowhere")
        << "makerPickDetailLink" << "tbody tr:nth-child(1) td.n a" << sMakerLinkNowhere.arg(QStringLiteral("#top"));
    QTest::newRow("a part of a record that is no link") << "makerPickDetailLink" << "tbody tr:nth-child(1) td.c"
                                                        << sMakerNotALink;
    QTest::newRow("a detail page that never loads") << "makerPickDetailLink" << "tbody tr:nth-child(1) td.m a"
                                                    << QStringLiteral("never");
}

// Each bad click must leave the column count unchanged and no detail columns, and the template is
// still saved and made active.
void TestTemplateMaker::badClicksAreToldAndTheTemplateCanStillBeSaved()
{
    QFETCH(QString, command);
    QFETCH(QString, clicked);
    QFETCH(QString, told);
    openMaker(site_.url(QStringLiteral("/records")));
    QVERIFY(maker().draft().hasRecords());
    const int columnsBefore = maker().draft().columnCount();
    // 1500 ms against the four-second /never page, so the detail page times out.
    maker().setDetailPageTimeoutMs(1500);
    QTest::mouseClick(&button(command.toLatin1().constData()), Qt::LeftButton);
    clickInPage(clicked);
    if (told == QLatin1String("never")) {
        // The link is taken; the page behind it does not come.
        QVERIFY2(Eventually([&] { return !maker().draft().settings().detail.link.isEmpty(); }), qPrintable(maker().message()));
        QTest::mouseClick(&button("makerAddDetailColumn"), Qt::LeftButton);
        // Only the text up to the first % of sMakerDetailNotLoaded is compared, since the rest is
        // filled with the address, checked next.
        QVERIFY2(Eventually([&] { return maker().message().startsWith(sMakerDetailNotLoaded.section(QLatin1Char('%'), 0, 0)); }),
                 qPrintable(maker().message()));
        QVERIFY(maker().message().contains(QStringLiteral("/never/1")));
        // The maker must take the browser back to /records and let it load fully before the draft
        // is checked.
        QVERIFY(Eventually([&] {
            return window_->core().WB->LocationURL() == site_.url(QStringLiteral("/records")).toString()
                   && window_->core().WB->ReadyState() >= READYSTATE_COMPLETE;
        }));
    } else {
        QVERIFY2(Eventually([&] { return maker().message() == told; }), qPrintable(maker().message()));
    }
    QCOMPARE(maker().draft().columnCount(), columnsBefore);
    QVERIFY(!maker().draft().settings().hasDetailColumns());
    // Saved all the same, without that column.
    QTest::mouseClick(&button("makerSave"), Qt::LeftButton);
    // The name box was not changed here, so the expected file is derived with
    // TemplateDraft::fileNameFor from whatever name the draft has.
    const QString path = QDir(folder_).filePath(QStringLiteral("templates/") + maker::TemplateDraft::fileNameFor(
                                                    maker().draft().settings().name));
    QVERIFY2(QFile::exists(path), qPrintable(maker().message()));
    QVERIFY(window_->core().templates().active());
}

// A second save under an existing name asks first: No leaves the file byte for byte and the maker
// says it was kept, Yes writes the changed draft over it.
void TestTemplateMaker::savingOverATemplateAsksFirst()
{
    openMaker(demo_.url(QStringLiteral("results-2.html")));
    auto *nameBox = Child<QLineEdit>(*window_, QStringLiteral("makerName"));
    nameBox->clear();
    QTest::keyClicks(nameBox, QStringLiteral("Twice"));
    QTest::mouseClick(&button("makerSave"), Qt::LeftButton);
    const QString path = QDir(folder_).filePath(QStringLiteral("templates/Twice.qtpj"));
    QVERIFY(QFile::exists(path));
    QFile first(path);
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray before = first.readAll();
    first.close();

    // A changed draft, saved again under the same name: No keeps the file.
    maker().remove(0);
    {
        // Each answerer lives in its own block, so its timer is gone before the next save; exactly
        // one box must have been answered, naming the file.
        MessageBoxAnswerer no(QMessageBox::No);
        QTest::mouseClick(&button("makerSave"), Qt::LeftButton);
        QCOMPARE(no.texts.size(), 1);
        QVERIFY(no.texts.front().contains(QStringLiteral("Twice.qtpj")));
    }
    QCOMPARE(maker().message(), sMakerKept.arg(QStringLiteral("Twice.qtpj")));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), before);
    kept.close();
    {
        MessageBoxAnswerer yes(QMessageBox::Yes);
        QTest::mouseClick(&button("makerSave"), Qt::LeftButton);
        QCOMPARE(yes.texts.size(), 1);
    }
    QFile replaced(path);
    QVERIFY(replaced.open(QIODevice::ReadOnly));
    QVERIFY(replaced.readAll() != before);
}

namespace {
// The folders the Open dialog offers and where it opens, read as it shows; then cancelled.
struct OpenDialogSeen {
    QStringList places;
    QString folder;
    QStringList files;
};
// The Open dialog is modal, so a timer started before acOpenExecute reads it: the first modal
// QFileDialog named od gives its sidebar places, starting folder and the files in it, then is
// rejected, which lets acOpenExecute return. The timer stops at once, so the dialog is read only
// once.
OpenDialogSeen LookAtOpenDialog(TfrmVintra &window)
{
    OpenDialogSeen seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&seen, &poll] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QLatin1String("od"))
            return;
        poll.stop();
        for (const QUrl &place : dialog->sidebarUrls())
            seen.places << QDir::cleanPath(place.toLocalFile());
        seen.folder = QDir::cleanPath(dialog->directory().absolutePath());
        seen.files = dialog->directory().entryList(QDir::Files);
        dialog->reject();
    });
    poll.start(20);
    window.acOpenExecute();
    return seen;
}
}

void TestTemplateMaker::installedProgramSavesToTheUsersTemplates()
{
    // An installed program's folder takes no templates: here a file stands
    // where its templates folder would be.
    window_.reset();
    folder_ = installation(QStringLiteral("installed"));
    // A plain file named templates in the program folder, so no templates folder can be made
    // there.
    QVERIFY(TestEnvironment::writeFile(folder_ + "templates", "not a folder"));
    // The user's templates folder is emptied, so the file found later can only be the one this
    // save writes.
    QDir(UserTemplatesFolder()).removeRecursively();
    window_ = StartTestWindow(folder_);
    window_->resize(1280, 900);

    openMaker(demo_.url(QStringLiteral("results-2.html")));
    auto *nameBox = Child<QLineEdit>(*window_, QStringLiteral("makerName"));
    nameBox->clear();
    QTest::keyClicks(nameBox, QStringLiteral("Mine"));
    QTest::mouseClick(&button("makerSave"), Qt::LeftButton);
    // Saved in the user's folder under the name typed, with sMakerSaved rather than the message
    // for templates with detail columns.
    const QString saved = QDir(UserTemplatesFolder()).filePath(QStringLiteral("Mine.qtpj"));
    QVERIFY2(QFile::exists(saved), qPrintable(maker().message()));
    QCOMPARE(maker().message(), sMakerSaved.arg(saved));
    QVERIFY(window_->core().templates().active());
    QCOMPARE(QFileInfo(window_->core().templates().active()->FileName()).absoluteFilePath(), QFileInfo(saved).absoluteFilePath());

    // Open shows it.
    const OpenDialogSeen seen = LookAtOpenDialog(*window_);
    // Open starts in the user's folder, where the new template lies.
    QCOMPARE(seen.folder, QDir::cleanPath(UserTemplatesFolder()));
    QVERIFY2(seen.files.contains(QStringLiteral("Mine.qtpj")), qPrintable(seen.files.join(QLatin1Char(','))));
}

// Here the program folder from init takes files: one template lies in its templates folder and
// another in the user's. Open starts in the program's folder and offers both folders as sidebar
// places, and the program's folder is where the maker saves.
void TestTemplateMaker::openOffersTheProgramsAndTheUsersTemplates()
{
    QVERIFY(TestEnvironment::writeFile(folder_ + "templates/Shipped.qtpj", "{}"));
    QDir(UserTemplatesFolder()).removeRecursively();
    QVERIFY(TestEnvironment::writeFile(UserTemplatesFolder() + "/Own.qtpj", "{}"));
    const OpenDialogSeen seen = LookAtOpenDialog(*window_);
    QCOMPARE(seen.folder, QDir::cleanPath(folder_ + "templates"));
    QVERIFY(seen.files.contains(QStringLiteral("Shipped.qtpj")));
    QVERIFY2(seen.places.contains(QDir::cleanPath(folder_ + "templates")), qPrintable(seen.places.join(QLatin1Char(','))));
    QVERIFY2(seen.places.contains(QDir::cleanPath(UserTemplatesFolder())), qPrintable(seen.places.join(QLatin1Char(','))));
    // A program folder that takes files keeps the maker's templates.
    QCOMPARE(TemplatesFolderForSaving(), ProgramTemplatesFolder());
}

QTEST_MAIN(TestTemplateMaker)
#include "tst_template_maker.moc"
