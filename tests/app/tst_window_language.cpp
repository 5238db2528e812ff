// A French installation as its user meets it: Qt's own dialogs and buttons,
// the restore question's date, the hints of Undo and Resume, the empty grid
// and the maker's captions all in French.
#include "app/JournalKeeper.h"
#include "app/SubsystemTexts.h"
#include "app/TfrmVintra.h"
#include "app/VintraCore.h"
#include "grid/GridModel.h"
#include "maker/TemplateDraft.h"
#include "texts/MessageTexts.h"
#include "texts/uLingo.h"

#include "TestEnvironment.h"
#include "TestWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {
// Used to check the default locale and also to format the dates the tests expect.
const QLocale French(QLocale::French, QLocale::France);

// Writes index.ini with Lingo=FR and a MakerSite at a closed port, then copies the French
// vintra.ini from the source tree into the installation's FR folder. Returns the folder with a
// trailing slash.
QString frenchInstallation(const QString &name)
{
    const QString folder = TestEnvironment::freshFolder(name) + QLatin1Char('/');
    TestEnvironment::writeFile(folder + "index.ini", "[Application]\nLingo=FR\nMakerSite="
                                                         + TestEnvironment::closedPortBase().toUtf8() + "\n");
    QDir().mkpath(folder + "FR");
    QFile::copy(QStringLiteral(VINTRA_SOURCE_DIR "/resources/install/FR/vintra.ini"), folder + "FR/vintra.ini");
    return folder;
}

// Runs `look` on the first modal dialog of that object name once it shows,
// then closes it.
class ModalLook : public QObject {
public:
    // Every 20 ms the timer checks for a visible modal widget with this name. seen is set before
    // look_ runs. A look that spins the event loop, as qWaitFor does, lets the timer fire again,
    // and seen keeps the look from starting a second time on the same dialog.
    ModalLook(const QString &name, std::function<void(QWidget *)> look) : name_(name), look_(std::move(look))
    {
        connect(&poll_, &QTimer::timeout, this, [this] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (seen || !dialog || !dialog->isVisible() || dialog->objectName() != name_)
                return;
            seen = true;
            look_(dialog);
        });
        poll_.start(20);
    }
    bool seen = false;

private:
    QString name_;
    std::function<void(QWidget *)> look_;
    QTimer poll_;
};

// A language target that ignores hints, captions and header colours, so ApplyAdditionalTexts
// changes only texts and touches no window.
struct NoControls : LanguageTarget {
    void setHint(const QString &, const QString &) override {}
    void setCaption(const QString &, const QString &) override {}
    void setHeaderColours(const QString &, const QColor &, const QColor &) override {}
};
}

class TestWindowLanguage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void qtOwnDialogsSpeakTheLanguage();
    void restoreQuestionGivesTheDateInTheLanguage();
    void windowTextsComeFromTheLanguageFile();
    void makerCaptionsInTheLanguage_data();
    void makerCaptionsInTheLanguage();
    void languageAppliedLaterReachesADraftMadeBefore();
    void englishInstallationKeepsQtEnglish();
};

void TestWindowLanguage::initTestCase()
{
    TestEnvironment::quietEngineMessages();
    QSettings(QStringLiteral("Quorware"), QStringLiteral("VintraMain")).clear();
}

// Texts applied by one test stay in effect for the next, so each test's texts are reset after it
// runs.
void TestWindowLanguage::cleanup()
{
    // English texts for the next test, as a program without a language file has.
    NoControls none;
    ApplyAdditionalTexts(TestEnvironment::freshFolder(QStringLiteral("english")) + "/vintra.ini", none);
}

void TestWindowLanguage::qtOwnDialogsSpeakTheLanguage()
{
    const QString folder = frenchInstallation(QStringLiteral("french-dialogs"));
    auto window = StartTestWindow(folder);
    // Starting a window from the French installation makes French the default locale.
    QCOMPARE(QLocale(), French);

    // The buttons of a question, as the maker's "Replace it?" shows them.
    QMessageBox question(QMessageBox::Question, QStringLiteral("Vintra"), QStringLiteral("?"),
                         QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.button(QMessageBox::Yes)->text(), QStringLiteral("&Oui"));
    QCOMPARE(question.button(QMessageBox::No)->text(), QStringLiteral("&Non"));

    // The dialog of "Open extraction template".
    QStringList shown;
    QStringList listed; // the FR folder's line in the list: name, type, date
    // "od" is the object name looked for on the open dialog. folder is captured by value so the
    // picture can be saved beside the installation.
    ModalLook look(QStringLiteral("od"), [&shown, &listed, folder](QWidget *dialog) {
        // The list fills in the background.
        auto *list = dialog->findChild<QAbstractItemView *>(QStringLiteral("treeView"));
        (void)QTest::qWaitFor([&] {
            QAbstractItemModel *model = list->model();
            for (int r = 0; r < model->rowCount(list->rootIndex()); ++r) {
                const QModelIndex name = model->index(r, 0, list->rootIndex());
                if (name.data().toString() == QLatin1String("FR")) {
                    // Columns 0, 2 and 3 are read; column 1 is skipped.
                    listed = {name.data().toString(), name.siblingAtColumn(2).data().toString(),
                              name.siblingAtColumn(3).data().toString()};
                    return true;
                }
            }
            return false;
        }, 20000);
        // A label that is not found is simply left out, so the contains checks below report it.
        for (const char *label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
            if (auto *l = dialog->findChild<QLabel *>(QLatin1String(label)))
                shown << l->text();
        if (auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox")))
            for (QAbstractButton *b : buttons->buttons())
                shown << b->text();
        // The screenshot is saved in the test folder and its path logged, so the dialog can be
        // checked by eye.
        const QString picture = folder + QStringLiteral("french-open-dialog.png");
        dialog->grab().save(picture);
        qInfo("The French open dialog: %s (%s)", qPrintable(shown.join(QStringLiteral(" | "))), qPrintable(picture));
        // Rejecting the dialog ends its modal loop, so acOpenExecute returns.
        static_cast<QDialog *>(dialog)->reject();
    });
    // Blocks in the open dialog. The look runs from the timer while the dialog is up.
    window->acOpenExecute();
    QVERIFY(look.seen);
    QVERIFY2(shown.contains(QStringLiteral("Voir dans :")), qPrintable(shown.join(QLatin1Char('|'))));
    QVERIFY2(shown.contains(QStringLiteral("&Nom de fichier :")), qPrintable(shown.join(QLatin1Char('|'))));
    QVERIFY2(shown.contains(QStringLiteral("Fichiers de type :")), qPrintable(shown.join(QLatin1Char('|'))));
    QVERIFY2(shown.contains(QStringLiteral("Annuler")), qPrintable(shown.join(QLatin1Char('|'))));
    // The list too: a folder is a "Dossier", its date French.
    const QDateTime modified = QFileInfo(folder + QStringLiteral("FR")).lastModified();
    // The expected date is built from the folder's own modification time in French short format,
    // so it does not depend on when the test runs.
    QCOMPARE(listed, QStringList({QStringLiteral("FR"), QStringLiteral("Dossier"),
                                  French.toString(modified, QLocale::ShortFormat)}));
}

void TestWindowLanguage::restoreQuestionGivesTheDateInTheLanguage()
{
    const QString folder = frenchInstallation(QStringLiteral("french-restore"));
    const QString journal = folder + QStringLiteral("journal.sqlite");
    QDateTime lastChange;
    {
        auto window = StartTestWindow(folder, journal);
        QTRY_VERIFY_WITH_TIMEOUT(window->gridTakenUp(), 30000);
        VintraCore &core = window->core();
        core.lv->appendColumn(QStringLiteral("Nom"), 100);
        core.journal().columnsChanged();
        for (const char *name : {"Alpha", "Beta"})
            core.journal().addRow({QString::fromLatin1(name)});
        core.journal().pageKept(1, QStringLiteral("http://127.0.0.1/liste"), QString());
        // Taken before closing so it can later be formatted in French and looked for in the
        // question.
        lastChange = core.journal().unsavedGrid()->lastChange;
        window->close();
    }
    QVERIFY(lastChange.isValid());

    QString text;
    QStringList buttons;
    ModalLook look(QStringLiteral("restoreQuestion"), [&text, &buttons](QWidget *dialog) {
        auto *box = static_cast<QMessageBox *>(dialog);
        text = box->text();
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        // The button texts are read before the click. Discarding keeps the rows from being
        // restored.
        box->findChild<QAbstractButton *>(QStringLiteral("discardButton"))->click();
    });
    auto window = StartTestWindow(folder, journal);
    QTRY_VERIFY_WITH_TIMEOUT(look.seen && window->gridTakenUp() && !QApplication::activeModalWidget(), 30000);
    qInfo("The French restore question: %s", qPrintable(text));
    const QString when = French.toString(lastChange, QLocale::ShortFormat);
    QVERIFY2(text.contains(when), qPrintable(text + QStringLiteral(" / ") + when));
    // The 2 is the number of rows added before the close.
    QVERIFY2(text.startsWith(QStringLiteral("Vintra a gardé 2 lignes")), qPrintable(text));
    // The buttons must appear in this order: restore first, then discard.
    QCOMPARE(buttons, QStringList({QStringLiteral("Restaurer"), QStringLiteral("Abandonner")}));
}

void TestWindowLanguage::windowTextsComeFromTheLanguageFile()
{
    auto window = StartTestWindow(frenchInstallation(QStringLiteral("french-texts")));
    // The hint must reach both the tool button and its action.
    QCOMPARE(Child<QToolButton>(*window, QStringLiteral("tbbUndo"))->toolTip(), QStringLiteral("Annuler"));
    QCOMPARE(Child<QAction>(*window, QStringLiteral("acUndo"))->toolTip(), QStringLiteral("Annuler"));
    QCOMPARE(Child<QToolButton>(*window, QStringLiteral("tbbResume"))->toolTip(),
             QStringLiteral("Reprendre la dernière capture"));
    QCOMPARE(Child<QAction>(*window, QStringLiteral("acResume"))->toolTip(),
             QStringLiteral("Reprendre la dernière capture"));
    // The empty grid's only column.
    GridModel &grid = *window->core().lv;
    // Before any template, the grid has one column, whose French caption is checked below.
    QCOMPARE(grid.columnCount(), 1);
    QCOMPARE(grid.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Prêt à démarrer"));
}

void TestWindowLanguage::makerCaptionsInTheLanguage_data()
{
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("shown");
    // Captions the maker makes up are translated, and a number is carried into the French form, as
    // with 2 and 11. Captions taken from the page, "Price" and "Top 10", stay as found. A link
    // named after a column keeps the column's name and adds "(lien)".
    QTest::newRow("a text of its own") << "Text" << "Texte";
    QTest::newRow("a second title") << "Title 2" << "Titre 2";
    QTest::newRow("a link") << "Link" << "Lien";
    QTest::newRow("a link's text, the eleventh") << "Link text 11" << "Texte du lien 11";
    QTest::newRow("a link named after its column") << "Price link" << "Price (lien)";
    QTest::newRow("a caption from the page's header") << "Price" << "Price";
    QTest::newRow("a header with a number") << "Top 10" << "Top 10";
}

void TestWindowLanguage::makerCaptionsInTheLanguage()
{
    QFETCH(QString, found);
    QFETCH(QString, shown);
    NoControls none;
    // The French file is applied directly, with no window.
    ApplyAdditionalTexts(QStringLiteral(VINTRA_SOURCE_DIR "/resources/install/FR/vintra.ini"), none);
    QCOMPARE(maker::CaptionInLanguage(found, draftTexts()), shown);
}

void TestWindowLanguage::languageAppliedLaterReachesADraftMadeBefore()
{
    // The shell hands the maker its texts once; the language file may come after.
    filetemplate::TemplateSettings settings;
    settings.records = QStringLiteral("li");
    maker::TemplateDraft draft(draftTexts(), settings);
    maker::TemplateDraft empty(draftTexts());
    maker::PickedPart part;
    part.tag = QStringLiteral("b");
    part.selector = QStringLiteral("b");
    // addRecordColumn returns the new column's index, cast for at(). Before any language file is
    // applied, the first caption is English.
    QCOMPARE(draft.settings().columns.at(std::size_t(draft.addRecordColumn(part))).caption,
             QStringLiteral("Column 1"));

    NoControls none;
    ApplyAdditionalTexts(QStringLiteral(VINTRA_SOURCE_DIR "/resources/install/FR/vintra.ini"), none);
    // The same draft, made before the French file, now names its second column in French: the
    // number counts columns, so it is 2.
    QCOMPARE(draft.settings().columns.at(std::size_t(draft.addRecordColumn(part))).caption,
             QStringLiteral("Colonne 2"));
    // A draft built without settings has no records, so addRecordColumn throws. Its message is in
    // French because the texts are read when the error is made.
    try {
        empty.addRecordColumn(part);
        QFAIL("a draft without records took a column");
    } catch (const maker::DraftError &e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Cliquez d'abord un enregistrement : aucun n'est encore connu sur cette page."));
    }
}

void TestWindowLanguage::englishInstallationKeepsQtEnglish()
{
    auto french = StartTestWindow(frenchInstallation(QStringLiteral("french-first")));
    // A French window is started and destroyed first, which shows that French does not stay in
    // effect for the English installation below.
    french.reset();
    const QString folder = TestEnvironment::freshFolder(QStringLiteral("english")) + QLatin1Char('/');
    // No Lingo line, so this installation has no language file.
    TestEnvironment::writeFile(folder + "index.ini",
                               "[Application]\nMakerSite=" + TestEnvironment::closedPortBase().toUtf8() + "\n");
    auto window = StartTestWindow(folder);
    QCOMPARE(QLocale().language(), QLocale::English);
    QMessageBox question(QMessageBox::Question, QStringLiteral("Vintra"), QStringLiteral("?"),
                         QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
    // Column 0 of the empty grid keeps its English caption.
    QCOMPARE(window->core().lv->columnCaption(0), QStringLiteral("Ready to Start"));
}

QTEST_MAIN(TestWindowLanguage)
#include "tst_window_language.moc"
