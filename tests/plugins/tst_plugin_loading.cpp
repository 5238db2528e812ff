// TPlugin: loading template libraries, the failures, and the release order.
#include "ProbeLog.h"
#include "plugins/TemplateLibrary.h"

#include <QtTest>

#include <memory>

// Registers Kind with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(PluginLoadError::Kind)

class PluginLoadingTest : public QObject {
    Q_OBJECT
private slots:
    void init() { ProbeLog::clear(); }

    // Three different load failures share one kind and one message. The missing export and the
    // null instance share a message and differ only in kind, so kind() is the only way to tell
    // them apart.
    void failures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<PluginLoadError::Kind>("kind");
        QTest::addColumn<QString>("message");
        const auto failed = PluginLoadError::Kind::LoadFailed;
        QTest::newRow("missing file") << ProbeLog::fixture("NoSuchTemplate.qtp") << failed << "Impossible to load DLL";
        QTest::newRow("not a library") << ProbeLog::fixture("NotALibrary.qtp") << failed << "Impossible to load DLL";
        QTest::newRow("unresolved symbol") << ProbeLog::fixture("Unresolved.qtp") << failed << "Impossible to load DLL";
        QTest::newRow("no CreatePlugin") << ProbeLog::fixture("NoCreate.qtp") << PluginLoadError::Kind::NoExport
                                         << "Invalid QuorPage!";
        QTest::newRow("CreatePlugin stores nothing")
            << ProbeLog::fixture("NullCreate.qtp") << PluginLoadError::Kind::NoInstance << "Invalid QuorPage!";
    }

    // Each failure raises its text, and the library is not left loaded.
    void failures()
    {
        QFETCH(QString, file);
        QFETCH(PluginLoadError::Kind, kind);
        QFETCH(QString, message);
        // The flag makes the test fail when no exception is thrown at all, since the checks inside
        // the catch would never run.
        bool raised = false;
        try {
            TPlugin plugin(file);
        } catch (const PluginLoadError &e) {
            raised = true;
            QCOMPARE(QString::fromUtf8(e.what()), message);
            QCOMPARE(e.kind(), kind);
        }
        QVERIFY(raised);
        QVERIFY(!ProbeLog::isLoaded(file));
    }

    void holdsOneReferenceAndReleasesBeforeUnloading_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("written in C") << ProbeLog::fixture("SlotProbe.qtp");
        QTest::newRow("made with the kit") << ProbeLog::fixture("KitProbe.qtp");
    }

    void holdsOneReferenceAndReleasesBeforeUnloading()
    {
        QFETCH(QString, file);
        // The unique_ptr lets reset pick the exact moment of teardown, so the log can be read
        // before and after it.
        auto plugin = std::make_unique<TPlugin>(file);
        QVERIFY(plugin->Instance());
        QVERIFY(ProbeLog::isLoaded(file));
        // One more reference taken and given back leaves the host's one.
        QCOMPARE(plugin->Instance()->AddRef(), 2u);
        QCOMPARE(plugin->Instance()->Release(), 1u);
        // The balanced pair deleted nothing and unloaded nothing.
        QVERIFY(ProbeLog::events().isEmpty());

        plugin.reset();
        // The object must be deleted while its code is still mapped, so deletion has to come
        // before the library is unloaded.
        QCOMPARE(ProbeLog::events(), QStringList({"deleted", "unloaded"}));
        QVERIFY(!ProbeLog::isLoaded(file));
    }

    // Opening the same template again: the first copy is gone, object and
    // code, before the second is loaded.
    void reloadsTheSameFile()
    {
        const QString file = ProbeLog::shippedTemplate("DemoDirectory.qtp");
        auto active = std::make_unique<TPlugin>(file);
        QCOMPARE(QString::fromUtf16(active->Instance()->GetTemplateName()), QString("Demo Directory"));

        // Resetting first matters: assigning a new make_unique would build the second TPlugin
        // while the first still held the library.
        active.reset();
        QVERIFY(!ProbeLog::isLoaded(file));
        active = std::make_unique<TPlugin>(file);
        QVERIFY(ProbeLog::isLoaded(file));
        QCOMPARE(QString::fromUtf16(active->Instance()->GetTemplateName()), QString("Demo Directory"));
        // FileName returns the path exactly as it was given to the constructor.
        QCOMPARE(active->FileName(), file);
        active.reset();
        QVERIFY(!ProbeLog::isLoaded(file));
    }

    // In every row the dupe list has one entry fewer than the columns, and wantsBrowser also
    // predicts slowness once e-mail is wanted.
    void shippedTemplates_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("startPage");
        QTest::addColumn<QString>("headers");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("dupes");
        QTest::addColumn<bool>("wantsBrowser");
        QTest::newRow("Demo Directory") << "DemoDirectory.qtp" << "Demo Directory" << "index.html"
                                        << "Name|City|Phone|Category|E-mail" << 5 << "0|1|0|1" << true;
        QTest::newRow("QX-ML") << "QX-ML.qtp" << "QX-ML" << "results-1.html"
                               << "Name|Category|Detail page|E-mail" << 4 << "0|1|1" << true;
        QTest::newRow("Demo Quick View") << "DemoQuickView.qtp" << "Demo Quick View" << "browse.html"
                                         << "Name|City|Phone|Category" << 4 << "0|1|0" << false;
    }

    // What the host reads at activation, before any page is shown.
    void shippedTemplates()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QFETCH(QString, startPage);
        QFETCH(QString, headers);
        QFETCH(int, columns);
        QFETCH(QString, dupes);
        QFETCH(bool, wantsBrowser);

        TPlugin plugin(ProbeLog::shippedTemplate(file));
        IPlugin *t = plugin.Instance();
        QCOMPARE(QString::fromUtf16(t->GetTemplateName()), name);
        QCOMPARE(QString::fromUtf16(t->GetColumnHeaders()), headers);
        QCOMPARE(t->GetColumnCount(), columns);
        // The widths end each column with a bar, so counting bars gives the column count.
        QCOMPARE(QString::fromUtf16(t->GetColumnWidths()).count(u'|'), columns);
        QCOMPARE(QString::fromUtf16(t->GetDupeColumns()), dupes);
        QCOMPARE(t->WantsBrowser() != 0, wantsBrowser);
        QCOMPARE(t->IsSlowProcess(), PluginBool(0));
        // A shipped template must name an author.
        QVERIFY(!QString::fromUtf16(t->GetAuthor()).isEmpty());
        // Visiting detail pages is what makes a capture slow.
        t->SetWantsEmail(1);
        QCOMPARE(t->IsSlowProcess() != 0, wantsBrowser);

        // The start page lies on the configured demo site, or on the address
        // of examples/serve-demo-site.sh when none is configured.
        qputenv("VINTRA_DEMO_SITE", "http://127.0.0.1:4321/demo");
        // The same instance gives a different address once the variable changes, so the start page
        // is worked out on each call and not at load.
        QCOMPARE(QString::fromUtf16(t->GetStartPage()), "http://127.0.0.1:4321/demo/" + startPage);
        // Unsetting the variable checks the default and leaves no setting behind for later tests.
        qunsetenv("VINTRA_DEMO_SITE");
        QCOMPARE(QString::fromUtf16(t->GetStartPage()), "http://127.0.0.1:8765/" + startPage);
    }
};

QTEST_GUILESS_MAIN(PluginLoadingTest)
#include "tst_plugin_loading.moc"
