// The maker's draft: what a clicked part becomes, which links lead to a
// detail page, the file name a template gets, and saving over a file.
#include "app/SubsystemTexts.h"
#include "maker/TemplateDraft.h"
#include "texts/MessageTexts.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using maker::DraftError;
using maker::PickedPart;
using maker::TemplateDraft;

namespace {
// Bound to the message texts by the shell.
const maker::DraftTexts Texts = draftTexts();

// Builds a draft named "Shops" with a records selector and one "Name" column already set. A column
// a test adds therefore lands at index 1, and save has both a name and records to write, giving
// the file "Shops.qtpj".
TemplateDraft DraftWithRecords()
{
    filetemplate::TemplateSettings settings;
    settings.name = QStringLiteral("Shops");
    settings.records = QStringLiteral("#shops > li");
    filetemplate::ColumnSettings name;
    name.caption = QStringLiteral("Name");
    name.selector = QStringLiteral("b");
    settings.columns = {name};
    return TemplateDraft(Texts, settings);
}

// When no resolved href is passed, href copies rawHref, so a test that only cares about the raw
// link passes one string. The text is always a fixed non-empty value.
PickedPart Part(const QString &tag, const QString &selector, const QString &rawHref, const QString &href = {})
{
    PickedPart p;
    p.tag = tag;
    p.selector = selector;
    p.rawHref = rawHref;
    p.href = href.isEmpty() ? rawHref : href;
    p.text = QStringLiteral("some text");
    return p;
}
}

class TemplateDraftTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the clicked part's tag and raw link, and the caption, attribute and regex
    // expected on the new column. The fullTextInTitle flag is set on the part and is also expected
    // back as the column's textFallback.
    void clickedPartsBecomeColumns_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("rawHref");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<QString>("regex");
        QTest::addColumn<bool>("fullTextInTitle");
        // A part with no special link gets a numbered caption: with "Name" already at index 0, the
        // new column is "Column 2".
        QTest::newRow("a plain part is read as its text") << "span" << "" << "Column 2" << "" << "" << false;
        QTest::newRow("a mail link gives its address without mailto") << "a" << "mailto:x@example.org" << "E-mail"
                                                                      << "href" << "^mailto:([^?]*)" << false;
        QTest::newRow("a phone link gives its number without tel") << "a" << "tel:+4755501" << "Phone" << "href"
                                                                   << "^tel:(.*)$" << false;
        QTest::newRow("a link to a page is read as its text") << "a" << "/shop/1" << "Column 2" << "" << "" << false;
        QTest::newRow("a part shown cut short is read from its title, else its text")
            << "a" << "/shop/1" << "Column 2" << "title" << "" << true;
    }
    void clickedPartsBecomeColumns()
    {
        QFETCH(QString, tag);
        QFETCH(QString, rawHref);
        QFETCH(QString, caption);
        QFETCH(QString, attribute);
        QFETCH(QString, regex);
        QFETCH(bool, fullTextInTitle);
        TemplateDraft draft = DraftWithRecords();
        PickedPart part = Part(tag, QStringLiteral("i"), rawHref);
        part.fullTextInTitle = fullTextInTitle;
        // The index of the added column is returned; after the single column from DraftWithRecords
        // it is 1, which is why columns[1] is read back.
        const int k = draft.addRecordColumn(part);
        QCOMPARE(k, 1);
        const filetemplate::ColumnSettings &c = draft.settings().columns[1];
        QCOMPARE(c.caption, caption);
        QCOMPARE(c.attribute, attribute);
        QCOMPARE(c.regex, regex);
        QCOMPARE(c.textFallback, fullTextInTitle);
        // A column added from the records never becomes a detail column, whatever the link.
        QVERIFY(!c.detail);
    }

    // Only a tag "a" whose link leads to another page is taken as a detail link; same-page
    // anchors, script links, mail links and non-links are refused.
    void onlyLinksToAPageAreDetailLinks_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("rawHref");
        QTest::addColumn<bool>("taken");
        QTest::newRow("a link to a page is taken") << "a" << "detail/1.html" << true;
        QTest::newRow("an anchor in the same page is refused") << "a" << "#top" << false;
        QTest::newRow("a script link is refused") << "a" << "javascript:void(0)" << false;
        QTest::newRow("a mail link is refused") << "a" << "mailto:x@example.org" << false;
        QTest::newRow("a part that is no link is refused") << "td" << "" << false;
    }
    void onlyLinksToAPageAreDetailLinks()
    {
        QFETCH(QString, tag);
        QFETCH(QString, rawHref);
        QFETCH(bool, taken);
        TemplateDraft draft = DraftWithRecords();
        // The resolved href is built against the local address only when there is a raw link, so a
        // part that is no link keeps an empty href too.
        const PickedPart part = Part(tag, QStringLiteral("a.more"), rawHref,
                                     rawHref.isEmpty() ? QString() : QStringLiteral("http://127.0.0.1/") + rawHref);
        bool refused = false;
        try {
            draft.setDetailLink(part);
        } catch (const DraftError &) {
            refused = true;
        }
        // A refused link throws DraftError and leaves detail.link empty; a taken one stores the
        // part's selector, here "a.more".
        QCOMPARE(!refused, taken);
        QCOMPARE(draft.settings().detail.link, taken ? QStringLiteral("a.more") : QString());
        // A detail column needs the link first.
        bool columnRefused = false;
        // The column is refused exactly when the link was refused, so the two outcomes must mirror
        // each other.
        try {
            draft.addDetailColumn(Part(QStringLiteral("a"), QStringLiteral("a.email"), QStringLiteral("mailto:x@example.org")));
        } catch (const DraftError &) {
            columnRefused = true;
        }
        QCOMPARE(columnRefused, !taken);
        QCOMPARE(draft.settings().hasDetailColumns(), taken);
    }

    void removingTheLastDetailColumnForgetsTheLink()
    {
        TemplateDraft draft = DraftWithRecords();
        draft.setDetailLink(Part(QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("d/1.html")));
        const int k = draft.addDetailColumn(Part(QStringLiteral("a"), QStringLiteral("a.email"),
                                                 QStringLiteral("mailto:x@example.org")));
        // The stored selector matches any href starting with mailto rather than the picked part's
        // own "a.email".
        QCOMPARE(draft.settings().columns[std::size_t(k)].selector, QStringLiteral("a[href^='mailto:']"));
        // Removing the only detail column clears detail.link as well.
        draft.remove(k);
        QVERIFY(draft.settings().detail.link.isEmpty());
    }

    void fileNamesComeFromTheName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        // Blanks and path signs become dashes and leading dots and slashes are dropped:
        // "../up/there" gives "up-there.qtpj". A name with no letters gives an empty string.
        QTest::newRow("blanks become dashes") << "Lakeside made" << "Lakeside-made.qtpj";
        QTest::newRow("slashes and dots cannot leave the folder") << "../up/there" << "up-there.qtpj";
        QTest::newRow("letters of any script stay") << "Café Åsa" << "Café-Åsa.qtpj";
        QTest::newRow("a name of signs only gives none") << "?!" << "";
    }
    void fileNamesComeFromTheName()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QCOMPARE(TemplateDraft::fileNameFor(name), file);
    }

    void savingOverAFileAsksFirst()
    {
        const QString folder = TestEnvironment::freshFolder(QStringLiteral("draft-save"));
        TemplateDraft draft = DraftWithRecords();
        int asked = 0;
        // No file exists yet, so the overwrite question is never asked and the new path is
        // returned.
        const QString path = draft.save(folder, [&](const QString &) { ++asked; return false; });
        QCOMPARE(path, QDir(folder).filePath(QStringLiteral("Shops.qtpj")));
        QCOMPARE(asked, 0);
        // The bytes of the first save, kept to prove that a declined overwrite leaves the file
        // untouched.
        const QByteArray first = filetemplate::TemplateFileText(draft.settings());

        // Renaming column 0 to "Shop" makes the next save's content differ from the first.
        draft.rename(0, QStringLiteral("Shop"));
        // The question is asked once; answering false makes save return an empty string and write
        // nothing.
        QCOMPARE(draft.save(folder, [&](const QString &) { ++asked; return false; }), QString());
        QCOMPARE(asked, 1);
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), first);
        kept.close();

        // Answering true overwrites the file and returns the same path.
        QCOMPARE(draft.save(folder, [&](const QString &) { ++asked; return true; }), path);
        QCOMPARE(asked, 2);
        // What was written is a template file that reads back the same.
        QCOMPARE(filetemplate::ReadTemplateFile(path).columns.front().caption, QStringLiteral("Shop"));
    }

    void nothingToSaveWithoutRecordsOrName()
    {
        const QString folder = TestEnvironment::freshFolder(QStringLiteral("draft-empty"));
        // A draft built from the texts alone has no records and cannot be saved; a name of blanks
        // only is refused the same way.
        QVERIFY_THROWS_EXCEPTION(DraftError, TemplateDraft(Texts).save(folder, {}));
        TemplateDraft unnamed = DraftWithRecords();
        unnamed.setName(QStringLiteral("  "));
        QVERIFY_THROWS_EXCEPTION(DraftError, unnamed.save(folder, {}));
        // Neither refused save leaves any file in the folder.
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TemplateDraftTest)
#include "tst_template_draft.moc"
