// The slot layout of IPlugin as the host's compiler sees it, checked against
// a template written in C whose method table follows the documented slot
// numbers: every method called through IPlugin* must land in its slot and
// get its arguments. The same for the host document's newer slots, called
// from C by number.
#include "ProbeLog.h"
#include "plugins/TemplateLibrary.h"

#include <QtTest>

#include <functional>
#include <memory>

namespace {
// Addresses handed to the probe; it only reports them, never uses them.
int documentMarker, browserMarker, iidMarker;
// These are addresses of plain ints cast to interface pointers. They are only compared and never
// called through.
IHostDocument *const document = reinterpret_cast<IHostDocument *>(&documentMarker);
IHostBrowser *const browser = reinterpret_cast<IHostBrowser *>(&browserMarker);
// Turns a pointer into the integer form that the probe log records for an argument.
qint64 address(const void *p) { return static_cast<qint64>(reinterpret_cast<intptr_t>(p)); }

// A null text maps to an invalid QVariant, so a null answer cannot pass for an empty string.
QVariant text(const char16_t *t) { return t ? QVariant(QString::fromUtf16(t)) : QVariant(); }

using Call = std::function<QVariant(IPlugin *)>;

// A host document that records which of its methods ran, with what.
class RecordingDocument : public IHostDocument {
public:
    QStringList calls;
    // Stubs that keep a fixed count of 1: the object lives on the stack and is never deleted
    // through the interface.
    PluginResult QueryInterface(const void *, void **) override { return PLUGIN_E_NOINTERFACE; }
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    const char16_t *GetURL() override { return record("GetURL"); }
    const char16_t *GetTitle() override { return record("GetTitle"); }
    const char16_t *GetBodyText() override { return record("GetBodyText"); }
    const char16_t *GetHTML() override { return record("GetHTML"); }
    // ok is written only when the caller passes a pointer for it.
    const char16_t *EvalScript(const char16_t *script, PluginBool *ok) override
    {
        calls << "EvalScript " + QString::fromUtf16(script);
        if (ok)
            *ok = 1;
        return u"evaluated";
    }
    std::int32_t LastTextLength() override
    {
        calls << "LastTextLength";
        return 8;
    }
    PluginBool WaitForScript(const char16_t *condition, std::int32_t timeoutMs) override
    {
        calls << QStringLiteral("WaitForScript %1 %2").arg(QString::fromUtf16(condition)).arg(timeoutMs);
        // 9 is a distinct value, so the test can see it pass back unchanged through the C caller.
        return 9;
    }

private:
    // Returns a string literal, which stays valid after the call returns.
    const char16_t *record(const char *name)
    {
        calls << QLatin1String(name);
        return u"";
    }
};
}

extern "C" {
// These C functions reach the document's methods by slot number through a plain pointer, not
// through the C++ class.
const char16_t *CallEvalScript(void *document, const char16_t *script, std::uint8_t *ok);
std::int32_t CallLastTextLength(void *document);
std::uint8_t CallWaitForScript(void *document, const char16_t *condition, std::int32_t timeoutMs);
}
// Registers the Call type so a lambda can be a data column.
Q_DECLARE_METATYPE(Call)

class PluginSlotsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TPlugin> probe;

private slots:
    // One probe load is shared by all rows. cleanupTestCase releases it so the unload happens
    // before the test program exits.
    void initTestCase() { probe = std::make_unique<TPlugin>(ProbeLog::fixture("SlotProbe.qtp")); }
    void cleanupTestCase() { probe.reset(); }
    void init() { ProbeLog::clear(); }

    // The probe answers each call with its own slot number, as text "slot N" or as the integer N.
    // It logs the slot it was reached through and its argument, which is 0 when the method takes
    // none. The argument is otherwise the passed pointer's address or the flag value 1.
    void slotLayout_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<int>("slot");
        QTest::addColumn<qint64>("argument");
        QTest::addColumn<QVariant>("result");
        const QVariant none;
        // object is preset to a non-null address so the row can show the probe clearing it.
        QTest::newRow("QueryInterface") << Call([](IPlugin *p) {
            void *object = &documentMarker;
            const PluginResult r = p->QueryInterface(&iidMarker, &object);
            return QVariant(QVariantList{r, object == nullptr});
        }) << 0 << address(&iidMarker) << QVariant(QVariantList{PLUGIN_E_NOINTERFACE, true});
        // Rows run in order on the one shared probe: AddRef here lifts the count to 2 and the next
        // row's Release brings it back to 1. Reordering or dropping one would leave the count
        // wrong for the teardown.
        QTest::newRow("AddRef") << Call([](IPlugin *p) { return QVariant(p->AddRef()); }) << 1 << qint64(0) << QVariant(2u);
        QTest::newRow("Release") << Call([](IPlugin *p) { return QVariant(p->Release()); }) << 2 << qint64(0) << QVariant(1u);
        // The reserved slots are called too, since a slot missing from the middle would shift
        // every later method.
        QTest::newRow("Reserved3") << Call([](IPlugin *p) { p->Reserved3(); return QVariant(); }) << 3 << qint64(0) << none;
        QTest::newRow("Reserved4") << Call([](IPlugin *p) { p->Reserved4(); return QVariant(); }) << 4 << qint64(0) << none;
        QTest::newRow("GetTemplateName") << Call([](IPlugin *p) { return text(p->GetTemplateName()); }) << 5 << qint64(0)
                               << QVariant("slot 5");
        QTest::newRow("GetStartPage") << Call([](IPlugin *p) { return text(p->GetStartPage()); }) << 6 << qint64(0)
                            << QVariant("slot 6");
        QTest::newRow("Reserved7") << Call([](IPlugin *p) { p->Reserved7(); return QVariant(); }) << 7 << qint64(0) << none;
        QTest::newRow("GetAuthor") << Call([](IPlugin *p) { return text(p->GetAuthor()); }) << 8 << qint64(0)
                         << QVariant("slot 8");
        QTest::newRow("GetTemplateNote") << Call([](IPlugin *p) { return text(p->GetTemplateNote()); }) << 9 << qint64(0)
                               << QVariant("slot 9");
        QTest::newRow("Reserved10") << Call([](IPlugin *p) { p->Reserved10(); return QVariant(); }) << 10 << qint64(0) << none;
        QTest::newRow("Reserved11") << Call([](IPlugin *p) { p->Reserved11(); return QVariant(); }) << 11 << qint64(0) << none;
        QTest::newRow("Reserved12") << Call([](IPlugin *p) { p->Reserved12(); return QVariant(); }) << 12 << qint64(0) << none;
        QTest::newRow("GetColumnHeaders") << Call([](IPlugin *p) { return text(p->GetColumnHeaders()); }) << 13 << qint64(0)
                                << QVariant("slot 13");
        QTest::newRow("GetColumnWidths") << Call([](IPlugin *p) { return text(p->GetColumnWidths()); }) << 14 << qint64(0)
                               << QVariant("slot 14");
        QTest::newRow("GetColumnCount") << Call([](IPlugin *p) { return QVariant(p->GetColumnCount()); }) << 15 << qint64(0)
                              << QVariant(15);
        QTest::newRow("GetDupeColumns") << Call([](IPlugin *p) { return text(p->GetDupeColumns()); }) << 16 << qint64(0)
                              << QVariant("slot 16");
        // The result is cast to int so the QVariant holds the same type as the expected 17.
        QTest::newRow("WantsBrowser") << Call([](IPlugin *p) { return QVariant(int(p->WantsBrowser())); }) << 17 << qint64(0)
                            << QVariant(17);
        QTest::newRow("SetWantsEmail") << Call([](IPlugin *p) { p->SetWantsEmail(1); return QVariant(); }) << 18 << qint64(1)
                             << none;
        QTest::newRow("IsSlowProcess") << Call([](IPlugin *p) { return QVariant(int(p->IsSlowProcess())); }) << 19
                             << qint64(0) << QVariant(19);
        QTest::newRow("Reserved20") << Call([](IPlugin *p) { p->Reserved20(); return QVariant(); }) << 20 << qint64(0) << none;
        QTest::newRow("SetStop") << Call([](IPlugin *p) { p->SetStop(1); return QVariant(); }) << 21 << qint64(1) << none;
        QTest::newRow("Reserved22") << Call([](IPlugin *p) { p->Reserved22(); return QVariant(); }) << 22 << qint64(0) << none;
        QTest::newRow("Reserved23") << Call([](IPlugin *p) { p->Reserved23(); return QVariant(); }) << 23 << qint64(0) << none;
        QTest::newRow("ExtractData") << Call([](IPlugin *p) { return text(p->ExtractData(document)); }) << 24
                           << address(document) << QVariant("slot 24");
        QTest::newRow("Reserved25") << Call([](IPlugin *p) { p->Reserved25(); return QVariant(); }) << 25 << qint64(0) << none;
        QTest::newRow("Reserved26") << Call([](IPlugin *p) { p->Reserved26(); return QVariant(); }) << 26 << qint64(0) << none;
        QTest::newRow("Reserved27") << Call([](IPlugin *p) { p->Reserved27(); return QVariant(); }) << 27 << qint64(0) << none;
        QTest::newRow("Reserved28") << Call([](IPlugin *p) { p->Reserved28(); return QVariant(); }) << 28 << qint64(0) << none;
        QTest::newRow("Reserved29") << Call([](IPlugin *p) { p->Reserved29(); return QVariant(); }) << 29 << qint64(0) << none;
        // GetNextPage answers 30 and puts "slot 30" in next, so both the return value and the out
        // parameter are checked.
        QTest::newRow("GetNextPage") << Call([](IPlugin *p) {
            const char16_t *next = nullptr;
            const int more = p->GetNextPage(document, &next);
            return QVariant(QStringList{QString::number(more), text(next).toString()});
        }) << 30 << address(document) << QVariant(QStringList{"30", "slot 30"});
        QTest::newRow("Reserved31") << Call([](IPlugin *p) { p->Reserved31(); return QVariant(); }) << 31 << qint64(0) << none;
        QTest::newRow("SetBrowser") << Call([](IPlugin *p) { p->SetBrowser(browser); return QVariant(); }) << 32
                          << address(browser) << none;
        QTest::newRow("Reserved33") << Call([](IPlugin *p) { p->Reserved33(); return QVariant(); }) << 33 << qint64(0) << none;
        QTest::newRow("SetAssistBrowser") << Call([](IPlugin *p) { p->SetAssistBrowser(browser); return QVariant(); }) << 34
                                << address(browser) << none;
    }

    void slotLayout()
    {
        QFETCH(Call, call);
        QFETCH(int, slot);
        QFETCH(qint64, argument);
        QFETCH(QVariant, result);

        // Runs the row's call on the shared instance; the probe log was cleared in init.
        const QVariant answer = call(probe->Instance());
        // Exactly one logged call shows the method reached a single slot, and the next two checks
        // show it was the right one with the right argument.
        QCOMPARE(ProbeLog::slotCalls().size(), size_t(1));
        QCOMPARE(ProbeLog::slotCalls()[0].slot, slot);
        QCOMPARE(ProbeLog::slotCalls()[0].argument, argument);
        QCOMPARE(answer, result);
    }

    // Slots 8 and 9 were added after the others: a call by number reaches
    // them, and slot 7 is where it was.
    void hostDocumentSlots()
    {
        // The C helpers call into this C++ object by slot number, so the checks prove the
        // compiler's layout of IHostDocument matches those numbers.
        RecordingDocument document;
        std::uint8_t ok = 0;
        QCOMPARE(QString::fromUtf16(CallEvalScript(&document, u"1 + 1", &ok)), QStringLiteral("evaluated"));
        QCOMPARE(ok, std::uint8_t(1));
        QCOMPARE(CallLastTextLength(&document), 8);
        // The timeout of 1500 arrives unchanged as a 32-bit int, and 9 comes back as a single
        // byte.
        QCOMPARE(CallWaitForScript(&document, u"document.body", 1500), std::uint8_t(9));
        QCOMPARE(document.calls,
                 (QStringList{"EvalScript 1 + 1", "LastTextLength", "WaitForScript document.body 1500"}));
    }
};

QTEST_GUILESS_MAIN(PluginSlotsTest)
#include "tst_plugin_slots.moc"
