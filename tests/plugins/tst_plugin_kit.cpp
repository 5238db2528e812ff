// The template kit: its text and record helpers, and a template made with
// it answering through the binary contract.
#include "PluginKit.h"
#include "ProbeLog.h"
#include "plugins/TemplateLibrary.h"

#include <QtTest>

using namespace vintra::kit;

namespace {
// Converts the kit's UTF-8 results to QString so QCOMPARE can print them readably on a mismatch.
QString q(const std::string &utf8) { return QString::fromStdString(utf8); }
// Converts the UTF-16 pointers that the template methods return.
QString q(const char16_t *utf16) { return QString::fromUtf16(utf16); }
}

class PluginKitTest : public QObject {
    Q_OBJECT
private slots:
    // Clears the probe log before each test, so the events() checks see only what that test
    // caused.
    void init() { ProbeLog::clear(); }

    // The rows cover one- to four-byte UTF-8 sequences. The last non-empty row needs surrogate
    // pairs in UTF-16.
    void utf16RoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << "Smith Plumbing, Leeds";
        QTest::newRow("accents") << "Café Müller, Łódź, Ödön";
        QTest::newRow("greek and cyrillic") << "Ταβέρνα Ο Μάκης ¤ Книжный дом «Глобус»";
        QTest::newRow("chinese") << "上海书店";
        QTest::newRow("beyond the basic plane") << "emoji 😀 and 𝄞";
        QTest::newRow("empty") << "";
    }

    // Compared with Qt's own conversions.
    void utf16RoundTrip()
    {
        QFETCH(QString, text);
        // toStdString yields UTF-8, the form the kit takes as input.
        const std::string utf8 = text.toStdString();
        const std::u16string utf16 = toUtf16(utf8);
        QCOMPARE(QString::fromStdU16String(utf16), text);
        QCOMPARE(toUtf8(std::u16string_view(utf16)), utf8);
    }

    // Each rejected byte becomes its own U+FFFD. The cut "a\xC3" gives a plus one mark, and the
    // overlong C0 AF gives two. The encoded surrogate ED A0 80 gives three, and a stray 0x80 gives
    // one while decoding resumes at y.
    void malformedText_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<QString>("utf16");
        const QString bad(QChar(0xFFFD));
        QTest::newRow("cut sequence") << QByteArray("a\xC3") << "a" + bad;
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << bad + bad;
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << bad + bad + bad;
        QTest::newRow("stray continuation") << QByteArray("x\x80y") << "x" + bad + "y";
    }

    void malformedText()
    {
        QFETCH(QByteArray, utf8);
        QFETCH(QString, utf16);
        // The explicit length passes exactly the bytes of the row.
        QCOMPARE(QString::fromStdU16String(toUtf16(std::string_view(utf8.constData(), utf8.size()))), utf16);
    }

    // A lone high surrogate cannot be encoded, so it becomes EF BF BD, the UTF-8 form of U+FFFD.
    // The a and z around it survive.
    void loneSurrogate() { QCOMPARE(toUtf8(std::u16string_view(u"a\xD800z", 3)), std::string("a\xEF\xBF\xBDz")); }

    // Fields are joined with ¤. A column count of 0 keeps the fields as given; otherwise the
    // record is padded with empty fields or cut to that count. CR, LF and ¤ inside a field each
    // become one space, so a line never splits and a field never adds a column. For example,
    // two\r\nlines becomes two, two spaces, lines.
    void joinRecord_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("line");
        QTest::newRow("as given") << QStringList{"a", "b"} << 0 << "a¤b";
        QTest::newRow("padded to the columns") << QStringList{"a", "b"} << 4 << "a¤b¤¤";
        QTest::newRow("cut to the columns") << QStringList{"a", "b", "c"} << 2 << "a¤b";
        // Two empty fields give just the one separator between them.
        QTest::newRow("empty record, two columns") << QStringList{} << 2 << "¤";
        QTest::newRow("line breaks inside a field") << QStringList{"two\r\nlines", "x\ny"} << 2 << "two  lines¤x y";
        QTest::newRow("separator inside a field") << QStringList{"a¤b", "c"} << 2 << "a b¤c";
        QTest::newRow("other scripts kept") << QStringList{"Αθήνα", "上海"} << 2 << "Αθήνα¤上海";
    }

    void joinRecord()
    {
        QFETCH(QStringList, fields);
        QFETCH(int, columns);
        QFETCH(QString, line);
        Record record;
        // Record holds UTF-8 std::strings, so each field is converted on the way in.
        for (const QString &f : fields)
            record.push_back(f.toStdString());
        QCOMPARE(q(vintra::kit::joinRecord(record, columns)), line);
    }

    void joinRecords()
    {
        // Records are joined with a bare LF and no final break, and each record is padded to the
        // column count on its own, so {"c"} becomes c¤. No records at all give empty text.
        QCOMPARE(q(vintra::kit::joinRecords({{"a", "b"}, {"c"}}, 2)), QString("a¤b\nc¤"));
        QCOMPARE(q(vintra::kit::joinRecords({}, 2)), QString());
    }

    // Fields split on tabs and lines on LF, with a CR before the LF dropped. Empty lines yield no
    // record, but empty fields, trailing ones included, are kept.
    void splitRecords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines"); // fields joined by "|" for the comparison
        QTest::newRow("two records") << "a\tb\nc\td" << QStringList{"a|b", "c|d"};
        QTest::newRow("CR LF and a final break") << "a\tb\r\nc\td\r\n" << QStringList{"a|b", "c|d"};
        QTest::newRow("empty fields kept") << "a\t\tb\t" << QStringList{"a||b|"};
        QTest::newRow("empty lines skipped") << "\n\nx\n\n" << QStringList{"x"};
        QTest::newRow("empty text") << "" << QStringList{};
    }

    void splitRecords()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QStringList got;
        for (const Record &r : vintra::kit::splitRecords(text.toStdString())) {
            QStringList fields;
            for (const std::string &f : r)
                fields << q(f);
            got << fields.join('|');
        }
        QCOMPARE(got, lines);
    }

    void trim()
    {
        // Only the ends are stripped of spaces, tabs, CR and LF, and the inner space stays. A
        // string of blanks alone becomes empty.
        QCOMPARE(q(vintra::kit::trim(" \t\r\n x y \n")), QString("x y"));
        QCOMPARE(q(vintra::kit::trim(" \n ")), QString());
    }

    // A kit template as the host sees it, through the library.
    void templateAnswers()
    {
        // The TPlugin holds the host's reference and keeps the library loaded for the whole test.
        TPlugin plugin(ProbeLog::fixture("KitProbe.qtp"));
        IPlugin *t = plugin.Instance();

        // The pointer is kept, to show that later calls do not invalidate an earlier returned
        // text.
        const char16_t *name = t->GetTemplateName();
        QCOMPARE(q(name), QString("Probe Ωμέγα 漢字 😀"));
        QCOMPARE(q(t->GetStartPage()), QString("http://127.0.0.1/start?x=1&y=2"));
        // An exception thrown by the template's hook does not reach the host; the call answers
        // empty text.
        QCOMPARE(q(t->GetAuthor()), QString()); // its hook throws
        QCOMPARE(q(t->GetTemplateNote()), QString());
        // Other calls leave a returned text valid.
        QCOMPARE(q(name), QString("Probe Ωμέγα 漢字 😀"));

        QCOMPARE(t->GetColumnCount(), 4);
        // The headers have no trailing bar, while the widths end with one bar per column. The dupe
        // flags hold one entry fewer than the columns.
        QCOMPARE(q(t->GetColumnHeaders()), QString("Name|Phone|Note x|E-mail"));
        QCOMPARE(q(t->GetColumnWidths()), QString("200|120|100|180|"));
        QCOMPARE(q(t->GetDupeColumns()), QString("1|0|1"));

        QCOMPARE(t->WantsBrowser(), PluginBool(0));
        QCOMPARE(t->IsSlowProcess(), PluginBool(0));
        // For this template, asking for e-mail is what turns a capture slow, and clearing it turns
        // it back.
        t->SetWantsEmail(1);
        QCOMPARE(t->IsSlowProcess(), PluginBool(1));
        t->SetWantsEmail(0);
        QCOMPARE(t->IsSlowProcess(), PluginBool(0));

        void *object = &plugin;
        // object starts non-null, so the test can see QueryInterface clear it while refusing even
        // a null interface id.
        QCOMPARE(t->QueryInterface(nullptr, &object), PLUGIN_E_NOINTERFACE);
        QCOMPARE(object, nullptr);

        const char16_t *next = nullptr;
        // With no document, GetNextPage reports no further page and leaves next untouched as null.
        QCOMPARE(t->GetNextPage(nullptr, &next), PluginBool(0));
        QCOMPARE(next, nullptr);
        QCOMPARE(q(t->ExtractData(nullptr)), QString());
        // No event means neither the object nor the library went away during these calls.
        QVERIFY(ProbeLog::events().isEmpty());
    }

    // Released to zero, the object deletes itself; extra references held
    // by the host keep it alive.
    void referenceCounting()
    {
        // The instance starts with the one reference the TPlugin holds, so the first AddRef
        // returns 2.
        TPlugin plugin(ProbeLog::fixture("KitProbe.qtp"));
        IPlugin *t = plugin.Instance();
        QCOMPARE(t->AddRef(), 2u);
        QCOMPARE(t->AddRef(), 3u);
        QCOMPARE(t->Release(), 2u);
        QCOMPARE(t->Release(), 1u);
        QVERIFY(ProbeLog::events().isEmpty());
        t->AddRef();
        // A balanced AddRef and Release returns to the host's one reference without deleting
        // anything.
        QCOMPARE(t->Release(), 1u);
        QVERIFY(ProbeLog::events().isEmpty());
    }
};

QTEST_GUILESS_MAIN(PluginKitTest)
#include "tst_plugin_kit.moc"
