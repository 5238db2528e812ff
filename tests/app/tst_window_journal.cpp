// The journal as the person at the window meets it: unsaved rows offered
// back at the next start, Ctrl+Z after a deletion, the word at closing.
#include "app/FormState.h"
#include "app/JournalKeeper.h"
#include "app/TfrmVintra.h"
#include "app/VintraCore.h"
#include "grid/GridModel.h"
#include "installation/Globals.h"
#include "texts/MessageTexts.h"
#include "texts/Notices.h"

#include "MakerSiteServer.h"
#include "TestEnvironment.h"
#include "TestWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {
// Clicks the button of that name in the restore question once it shows;
// records whether it showed.
class RestoreAnswer : public QObject {
public:
    // Every 50 ms the timer looks at the active modal widget and acts only on a message box named
    // "restoreQuestion". It sets asked and text before looking for the button, so a box without
    // that button still counts as asked. Clicking from the timer works because the timer fires
    // inside the event loop the modal box runs. The timer is a member, so it stops when this
    // object goes out of scope.
    explicit RestoreAnswer(const QString &button) : button_(button)
    {
        connect(&poll_, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->objectName() != QLatin1String("restoreQuestion"))
                return;
            asked = true;
            text = box->text();
            if (auto *button = box->findChild<QAbstractButton *>(button_))
                button->click();
        });
        poll_.start(50);
    }
    // Stays false if the restore question never showed while this object lived.
    bool asked = false;
    QString text;

private:
    // Object name of the button to click, looked up among the message box's children.
    QString button_;
    QTimer poll_;
};
}

// Qt Test runs these slots in declaration order, and all of them share folder_ and journal_. The
// discard test depends on the three rows that the first test leaves unsaved in journal_.
class TestWindowJournal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void unsavedRowsAreOfferedBackAtTheNextStart();
    void discardedRowsAreNotOfferedAgain();
    void templateNamedAtStartIsKeptByANewJournal();
    void journalInUseSaysWhatToDo_data();
    void journalInUseSaysWhatToDo();

private:
    QString folder_;
    QString journal_;
    // Local server whose base address initTestCase writes into index.ini as MakerSite.
    MakerSiteServer maker_;
};

void TestWindowJournal::initTestCase()
{
    TestEnvironment::quietEngineMessages();
    maker_.start();
    // The trailing slash lets later paths be built by plain concatenation, as in folder_ +
    // "index.ini".
    folder_ = TestEnvironment::freshFolder(QStringLiteral("window-journal")) + QLatin1Char('/');
    TestEnvironment::writeFile(folder_ + "index.ini", "[Application]\nMakerSite=" + maker_.base().toUtf8() + "/\n");
    journal_ = folder_ + QStringLiteral("journal.sqlite");
    // Clears stored window settings so values from earlier runs cannot change what the window
    // does.
    QSettings(QStringLiteral("Quorware"), QStringLiteral("VintraMain")).clear();
}

void TestWindowJournal::unsavedRowsAreOfferedBackAtTheNextStart()
{
    QStringList captions;
    {
        // The journal file is new, so the question is expected not to show at all, and the check
        // below proves it.
        RestoreAnswer none(QStringLiteral("restoreButton"));
        auto window = StartTestWindow(folder_, journal_);
        QTRY_VERIFY_WITH_TIMEOUT(window->gridTakenUp(), 30000);
        QVERIFY(!none.asked); // a new journal holds nothing to offer
        VintraCore &core = window->core();
        core.lv->appendColumn(QStringLiteral("Name"), 100);
        core.lv->appendColumn(QStringLiteral("City"), 100);
        // Called after both appends, so the journal records the full caption list that is compared
        // after the restart.
        core.journal().columnsChanged();
        for (int c = 0; c < core.lv->columnCount(); ++c)
            captions << core.lv->columnCaption(c);
        for (const char *name : {"Alpha", "Beta", "Gamma"})
            core.journal().addRow({QString::fromLatin1(name), QStringLiteral("Paris")});
        core.journal().pageKept(1, QStringLiteral("http://127.0.0.1/list"), QString());

        // A deletion, and Ctrl+Z in the grid brings the row back.
        auto *grid = Child<QTableView>(*window, QStringLiteral("lv"));
        core.state.showPage(FormState::DataPage);
        // Row 1 is "Beta", the second of Alpha, Beta and Gamma, so deleting it leaves 2 rows.
        grid->selectRow(1);
        Child<QAction>(*window, QStringLiteral("acDelete"))->trigger();
        QCOMPARE(core.lv->rowCount(), 2);
        // Never on a screen here: made the active window by hand, as a
        // click on it would.
        QApplication::setActiveWindow(window.get());
        QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 5000);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
        // Waits because the undo may take effect after the key event returns. "Beta" coming back
        // at row 1 shows that the row kept its place.
        QTRY_COMPARE_WITH_TIMEOUT(core.lv->rowCount(), 3, 5000);
        QCOMPARE(core.lv->value(1, 0), QStringLiteral("Beta"));

        window->close();
        // The status line takes the row count first (3) and the journal path second, in native
        // separators.
        QCOMPARE(core.state.statusLine(), sRowsKeptForNextStart.arg(3).arg(QDir::toNativeSeparators(journal_)));
    }

    RestoreAnswer restore(QStringLiteral("restoreButton"));
    auto window = StartTestWindow(folder_, journal_);
    // The check waits for all three conditions: the grid taken up, the question answered, and no
    // modal box left. Only then has the restore been applied and can the rows be counted.
    QTRY_VERIFY_WITH_TIMEOUT(window->gridTakenUp() && restore.asked && !QApplication::activeModalWidget(), 30000);
    // The question names the number of kept rows, 3.
    QVERIFY2(restore.text.contains(QStringLiteral("3")), qPrintable(restore.text));
    VintraCore &core = window->core();
    QCOMPARE(core.lv->rowCount(), 3);
    QStringList restoredCaptions;
    for (int c = 0; c < core.lv->columnCount(); ++c)
        restoredCaptions << core.lv->columnCaption(c);
    // The captions must match in number and order.
    QCOMPARE(restoredCaptions, captions);
    QCOMPARE(core.lv->value(2, 0), QStringLiteral("Gamma"));
}

void TestWindowJournal::discardedRowsAreNotOfferedAgain()
{
    {
        // journal_ still holds the three rows restored by the previous test, so the question shows
        // and "discardButton" is clicked.
        RestoreAnswer discard(QStringLiteral("discardButton"));
        auto window = StartTestWindow(folder_, journal_);
        QTRY_VERIFY_WITH_TIMEOUT(window->gridTakenUp() && discard.asked && !QApplication::activeModalWidget(), 30000);
        QCOMPARE(window->core().lv->rowCount(), 0);
    }
    RestoreAnswer again(QStringLiteral("restoreButton"));
    auto window = StartTestWindow(folder_, journal_);
    QTRY_VERIFY_WITH_TIMEOUT(window->gridTakenUp(), 30000);
    // Once discarded, the rows are not offered at the next start.
    QVERIFY(!again.asked);
    QCOMPARE(window->core().lv->rowCount(), 0);
}

// "vintra TEMPLATE" opens the template before the journal takes up the
// grid: the journal keeps it, and goes on rather than giving up.
void TestWindowJournal::templateNamedAtStartIsKeptByANewJournal()
{
    QStringList messages;
    QTimer closer;
    // Records the text of any other message box and closes it with Ok, so a complaint cannot block
    // the start. The final check expects none. The restore question is left alone.
    connect(&closer, &QTimer::timeout, this, [&messages] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box->objectName() != QLatin1String("restoreQuestion")) {
            messages << box->text();
            box->done(QMessageBox::Ok);
        }
    });
    closer.start(50);
    TfrmVintra::Options options;
    options.programFolder = folder_;
    // A journal file of its own, so rows from the other tests are not offered here.
    options.journalPath = folder_ + QStringLiteral("named-at-start.sqlite");
    options.arguments = {QStringLiteral(VINTRA_BIN_DIR "/templates/DemoDirectory.qtp")};
    TfrmVintra window(options);
    // show() then does not put the window on a screen.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.FormCreate();
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(window.gridTakenUp(), 30000);
    VintraCore &core = window.core();
    // If the journal is inactive, the collected messages become the failure text.
    QVERIFY2(core.journal().active(), qPrintable(messages.join(u'\n')));
    core.journal().addRow({QStringLiteral("Alpha"), QStringLiteral("Paris")});
    core.journal().pageKept(1, QStringLiteral("http://127.0.0.1/list"), QString());
    // The kept grid carries the template's name, "Demo Directory", together with the single row.
    const std::optional<UnsavedGrid> kept = core.journal().unsavedGrid();
    QVERIFY(kept);
    QCOMPARE(kept->rowCount, 1);
    QCOMPARE(kept->templateName, QStringLiteral("Demo Directory"));
    QCOMPARE(messages, QStringList());
}

void TestWindowJournal::journalInUseSaysWhatToDo_data()
{
    QTest::addColumn<bool>("commandLine");
    QTest::addColumn<QString>("said");
    QTest::newRow("in the window: save the grid") << false << sJournalInUse;
    QTest::newRow("from the command line: --journal FILE or --no-journal") << true << sJournalInUseCommandLine;
}

void TestWindowJournal::journalInUseSaysWhatToDo()
{
    QFETCH(bool, commandLine);
    QFETCH(QString, said);
    const QString path = folder_ + QStringLiteral("in-use.sqlite");
    GridModel firstGrid;
    RecordingNotices firstNotices;
    // This first keeper keeps the file open until the function ends, so the second open finds it
    // in use.
    JournalKeeper first(firstGrid, firstNotices);
    QVERIFY(first.open(path));

    CommandLineRun = commandLine;
    // Resets the global on every way out of the function, including a failed check that returns
    // early.
    auto back = qScopeGuard([] { CommandLineRun = false; });
    GridModel secondGrid;
    RecordingNotices secondNotices;
    JournalKeeper second(secondGrid, secondNotices);
    QVERIFY(!second.open(path));
    // Exactly one notice is expected: the chosen text with the native path filled in.
    QCOMPARE(secondNotices.messages(), QStringList{said.arg(QDir::toNativeSeparators(path))});
    if (commandLine)
        QVERIFY(secondNotices.messages().constFirst().contains(QStringLiteral("--journal FILE")));
}

QTEST_MAIN(TestWindowJournal)
#include "tst_window_journal.moc"
