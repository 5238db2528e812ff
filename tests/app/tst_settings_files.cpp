/*
 * Tests the readers of the program's settings files against small files written for each case. It
 * covers the ini reader's rules for sections, keys, blanks, quotes and text encodings, the values
 * read from index.ini in the program folder, and the language files that set control hints,
 * captions, header colours and message texts. A RecordingForm stands in for the window as the
 * LanguageTarget, so each test reads back what ApplyLanguageFile or ApplyAdditionalTexts handed
 * it. The message texts are globals kept across test functions, so tests that check whether they
 * were written clear them first. The last tests hold the shipped English and French files against
 * the texts the program carries itself.
 */
#include "installation/Globals.h"
#include "installation/IniFile.h"
#include "installation/InstallSettings.h"
#include "texts/MessageTexts.h"
#include "texts/uLingo.h"

#include "TestEnvironment.h"

#include <QtTest>

#include <map>

namespace {
// Records what a language file does to the window's controls.
class RecordingForm : public LanguageTarget {
public:
    // Keyed by control name; a later call for the same control replaces the earlier text, so each
    // map holds the last value applied to that control.
    std::map<QString, QString> hints, captions;
    // Header names in the order setHeaderColours was called, repeats kept, so a test can check
    // which headers were coloured and in what order; colours keeps only the last pair for each
    // header.
    QStringList colourCalls;
    std::map<QString, std::pair<QColor, QColor>> colours;
    void setHint(const QString &c, const QString &t) override { hints[c] = t; }
    void setCaption(const QString &c, const QString &t) override { captions[c] = t; }
    // The call is recorded before the pair is stored, with first as the caption colour and second
    // as the header colour.
    void setHeaderColours(const QString &h, const QColor &caption, const QColor &header) override
    {
        colourCalls << h;
        colours[h] = {caption, header};
    }
};

// The seven message globals live for the whole run, and a call may leave them as they were;
// clearing them first makes an empty value after a call prove that the call did not write it.
void clearMessageTexts()
{
    for (QString *s : {&sNoTemplate, &sNoValidTemplate, &sSlowProcess, &sLinesInGrid, &sBrowserReady, &sNosaveExcel1,
                       &sNosaveExcel2})
        s->clear();
}
}

class TestSettingsFiles : public QObject {
    Q_OBJECT
private slots:
    void iniSemantics_data();
    void iniSemantics();
    void iniEncodings();
    void installationReaders();
    void makerSiteName_data();
    void makerSiteName();
    void languageDefaultsWithoutFile();
    void languageFileValues();
    void badColourStopsAtColours();
    void colours_data();
    void colours();
    void languagePathIgnoresCase();
    void additionalTextsFollowTheFile();
    void englishFileSaysWhatTheProgramSaysWithoutOne();
    void shippedLanguageFilesCarryEveryText_data();
    void shippedLanguageFilesCarryEveryText();
};

// Each row is a file text, the section and key asked for, and the value expected; "<default>" is
// the fallback iniSemantics passes to readString, so it is expected only where no matching key is
// found.
void TestSettingsFiles::iniSemantics_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "[Application]\nAppName=Harvest - \n" << "Application" << "AppName" << "Harvest -";
    QTest::newRow("names ignore case") << "[APPLICATION]\nappname=X\n" << "Application" << "AppName" << "X";
    QTest::newRow("blanks around names and values") << "[ Application ]\n  AppName =  X Y  \n" << "Application"
                                                    << "AppName" << "X Y";
    // Two k entries in A, then a section a that equals A once case is ignored: the first k of the
    // first matching section, 1, is returned.
    QTest::newRow("first match wins") << "[A]\nk=1\nk=2\n[a]\nk=3\n" << "A" << "k" << "1";
    QTest::newRow("present but empty") << "[A]\nk=\n" << "A" << "k" << "";
    QTest::newRow("missing key") << "[A]\nother=1\n" << "A" << "k" << "<default>";
    QTest::newRow("missing section") << "[B]\nk=1\n" << "A" << "k" << "<default>";
    // A key above every section header belongs to no section, so reading A/k falls back.
    QTest::newRow("key before any section") << "k=1\n[A]\n" << "A" << "k" << "<default>";
    // Quotes around a value are dropped and the blanks inside them are kept, unlike the trimmed
    // unquoted value of the third row.
    QTest::newRow("quotes removed") << "[A]\nk=\"  spaced \"\n" << "A" << "k" << "  spaced ";
    QTest::newRow("comment line") << "[A]\n;k=1\nk=2\n" << "A" << "k" << "2";
    // Lone carriage returns also end lines, so j is found on its own line.
    QTest::newRow("CR line ends") << "[A]\rk=1\rj=2\r" << "A" << "j" << "2";
    // Only the first = splits the name from the value.
    QTest::newRow("equals in value") << "[A]\nk=a=b\n" << "A" << "k" << "a=b";
}

void TestSettingsFiles::iniSemantics()
{
    QFETCH(QString, text);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(IniFile::fromText(text).readString(section, key, QStringLiteral("<default>")), expected);
}

// IniFile::decode picks the encoding from the bytes: the same UTF-8 body with non-Latin letters
// must come out alike with a leading UTF-8 mark, re-encoded as UTF-16 little-endian behind its
// mark, and bare.
void TestSettingsFiles::iniEncodings()
{
    const QString value = QStringLiteral("Récolte Ωμέγα - ");
    const QByteArray body = QStringLiteral("[Application]\r\nAppName=%1\r\n").arg(value).toUtf8();
    QCOMPARE(IniFile::decode("\xEF\xBB\xBF" + body), QString::fromUtf8(body));
    QStringEncoder le(QStringEncoder::Utf16LE);
    QCOMPARE(IniFile::decode("\xFF\xFE" + QByteArray(le(QString::fromUtf8(body)))), QString::fromUtf8(body));
    QCOMPARE(IniFile::decode(body), QString::fromUtf8(body));
    QCOMPARE(IniFile::decode("caf\xE9"), QStringLiteral("café")); // not UTF-8: single-byte text
}

// The readers take index.ini from the global ProgramFolder; the fresh folder has no such file at
// first, so each reader returns its fallback.
void TestSettingsFiles::installationReaders()
{
    ProgramFolder = TestEnvironment::freshFolder(QStringLiteral("install")) + QLatin1Char('/');
    QCOMPARE(ReadAppName(), QStringLiteral("Vintra - "));
    QCOMPARE(ReadLingo(), QStringLiteral("INTL"));
    QCOMPARE(ReadDistrib(), QString());
    QCOMPARE(ReadMakerSite(), DefaultMakerSite);

    QVERIFY(TestEnvironment::writeFile(ProgramFolder + "index.ini", "[Application]\nAppName=Harvester\nLingo=\nDistrib=eu\\west/\n"
                                           "MakerSite=http://localhost:8080/site\n"));
    QCOMPARE(ReadAppName(), QStringLiteral("Harvester"));
    QCOMPARE(ReadLingo(), QString());
    QCOMPARE(ReadDistrib(), QStringLiteral("eu\\west/"));
    QCOMPARE(ReadMakerSite(), QStringLiteral("http://localhost:8080/site/"));

    // Read anew at each call.
    QVERIFY(TestEnvironment::writeFile(ProgramFolder + "index.ini", "[Application]\nDistrib=us/\n"));
    QCOMPARE(ReadDistrib(), QStringLiteral("us/"));
    // AppName is gone from the rewritten file, so the fallback returns: nothing of the earlier
    // file is remembered.
    QCOMPARE(ReadAppName(), QStringLiteral("Vintra - "));
}

void TestSettingsFiles::makerSiteName_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("name");
    QTest::newRow("www host") << "https://www.Quorware.example/vintra/" << "quorware";
    QTest::newRow("bare domain") << "http://quorware.com/" << "quorware";
    QTest::newRow("single label") << "http://localhost:4000/" << "localhost";
    QTest::newRow("address") << "http://127.0.0.1:4000/" << "127.0.0.1";
}

void TestSettingsFiles::makerSiteName()
{
    QFETCH(QString, base);
    QFETCH(QString, name);
    QCOMPARE(MakerSiteNameOf(base), name);
}

// Without a language file the built-in English texts are applied: the website hint is the maker
// site read from index.ini, the three headers are coloured in the order hiBrowse, hiAccount,
// hiFeedback, and hiAccount's caption is white on black.
void TestSettingsFiles::languageDefaultsWithoutFile()
{
    clearMessageTexts();
    RecordingForm form;
    ApplyLanguageFile(TestEnvironment::freshFolder(QStringLiteral("nolang")) + "/vintra.ini", form);
    QCOMPARE(form.hints["tbbBack"], QStringLiteral("Go Back"));
    QCOMPARE(form.hints["mnBtnHome"], QStringLiteral("Go to Start Page"));
    QCOMPARE(form.captions["opWeb"], QStringLiteral("Web Navigation"));
    // The built-in speed caption carries 36 leading blanks before its text.
    QCOMPARE(form.captions["spSpeed"], QString(36, QLatin1Char(' ')) + QStringLiteral("Speed (seconds)"));
    QCOMPARE(form.captions["mmIndic"], QStringLiteral("Progress Indicator"));
    QCOMPARE(form.hints["itiWebsite"], ReadMakerSite());
    QCOMPARE(form.colourCalls, (QStringList{"hiBrowse", "hiAccount", "hiFeedback"}));
    QCOMPARE(form.colours["hiAccount"].first, QColor(Qt::white));
    QCOMPARE(form.colours["hiAccount"].second, QColor(Qt::black));
    QCOMPARE(sLinesInGrid, QStringLiteral("lines in grid"));
    QCOMPARE(sNoTemplate, QStringLiteral("No template currently selected!"));
    QCOMPARE(sNosaveExcel2, QStringLiteral("Saved to CSV instead..."));
}

// Section and key names in the file differ in case from the control names and from the other
// tests' files, and each is still found.
void TestSettingsFiles::languageFileValues()
{
    const QString path = TestEnvironment::freshFolder(QStringLiteral("lang")) + "/vintra.ini";
    QVERIFY(TestEnvironment::writeFile(path, "[BUTTONS]\nTBBBACK.HINT=Retour\ntbbStop.hint=\n[LeftBar]\nspSpeed.Caption=Delay (seconds)\n"
                    "mmIndic.text=Progress\nitiBug.Caption=Report\nhiBrowse.headercolor=$00FF00\n"
                    "[inStrings]\nsLinesInGrid=lignes\n"));
    RecordingForm form;
    ApplyLanguageFile(path, form);
    QCOMPARE(form.hints["tbbBack"], QStringLiteral("Retour")); // capitals in names found all the same
    QCOMPARE(form.hints["tbbStop"], QString());                 // present and empty
    // A caption taken from the file gets 18 leading blanks, where the built-in one gets 36.
    QCOMPARE(form.captions["spSpeed"], QString(18, QLatin1Char(' ')) + QStringLiteral("Delay (seconds)"));
    // mmIndic takes its caption from a .text key rather than .Caption.
    QCOMPARE(form.captions["mmIndic"], QStringLiteral("Progress"));
    QCOMPARE(form.captions["itiBug"], QStringLiteral("Report"));
    // The itiBug caption given in the file also becomes fddiFeedback's caption.
    QCOMPARE(form.captions["fddiFeedback"], QStringLiteral("Report"));
    // $00FF00, given as hiBrowse's header colour, is expected on hiFeedback's header as well, as
    // pure green.
    QCOMPARE(form.colours["hiFeedback"].second, QColor(0, 255, 0));
    QCOMPARE(sLinesInGrid, QStringLiteral("lignes"));
}

// A colour name that cannot be read makes ApplyLanguageFile throw LanguageFileError. What was
// applied before the colours stays, and nothing after them is applied.
void TestSettingsFiles::badColourStopsAtColours()
{
    clearMessageTexts();
    const QString path = TestEnvironment::freshFolder(QStringLiteral("badlang")) + "/vintra.ini";
    QVERIFY(TestEnvironment::writeFile(path, "[Buttons]\ntbbBack.hint=Retour\n[LeftBar]\nhiBrowse.CaptionColor=clPeach\n"
                    "itiCapture.Caption=Capturer\n[inStrings]\nsLinesInGrid=lignes\n"));
    RecordingForm form;
    QVERIFY_THROWS_EXCEPTION(LanguageFileError, ApplyLanguageFile(path, form));
    // Fifteen hints took effect, tbbBack among them with the file's text, while no colour call, no
    // caption, no website hint and no message text was made.
    QCOMPARE(form.hints.size(), size_t(15)); // rows 1 to 15 applied
    QCOMPARE(form.hints["tbbBack"], QStringLiteral("Retour"));
    QVERIFY(form.colourCalls.isEmpty());
    QVERIFY(form.captions.empty());
    QVERIFY(!form.hints.count("itiWebsite"));
    QVERIFY(sLinesInGrid.isEmpty());
    QVERIFY(sNoTemplate.isEmpty());
}

// Colours come as identifiers in any case or as numbers whose lowest byte is red: $0000FF is red,
// and 16711680, which is 255 × 65536, fills the top byte, blue.
void TestSettingsFiles::colours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("identifier") << "clWhite" << QColor(255, 255, 255);
    QTest::newRow("identifier any case") << "CLRED" << QColor(255, 0, 0);
    QTest::newRow("hex, red lowest") << "$0000FF" << QColor(255, 0, 0);
    QTest::newRow("hex green") << "$00FF00" << QColor(0, 255, 0);
    QTest::newRow("decimal blue") << "16711680" << QColor(0, 0, 255);
}

void TestSettingsFiles::colours()
{
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    QCOMPARE(StringToColor(text), colour);
}

// LanguageFilePath finds the folder and file whatever their case on disk: Lingo INTL with
// Intl/Vintra.INI present returns that exact path, and an empty Lingo gives vintra.ini in the
// program folder itself.
void TestSettingsFiles::languagePathIgnoresCase()
{
    const QString folder = TestEnvironment::freshFolder(QStringLiteral("Prog Folder"));
    QVERIFY(TestEnvironment::writeFile(folder + "/Intl/Vintra.INI", "[inStrings]\nsBrowserReady=Prêt\n"));
    const QString path = LanguageFilePath(folder + "/", QStringLiteral("INTL"));
    QCOMPARE(path, folder + "/Intl/Vintra.INI");
    QCOMPARE(LanguageFilePath(folder + "/", QString()), folder + "/vintra.ini");
    RecordingForm form;
    ApplyLanguageFile(path, form);
    // The non-ASCII text read through the found path shows that the file was used.
    QCOMPARE(sBrowserReady, QStringLiteral("Prêt"));
}

// ApplyAdditionalTexts reads its own keys from the same file, and the unreadable header colour in
// it does not stop them.
void TestSettingsFiles::additionalTextsFollowTheFile()
{
    const QString path = TestEnvironment::freshFolder(QStringLiteral("more")) + "/vintra.ini";
    QVERIFY(TestEnvironment::writeFile(path, "[LeftBar]\nhiBrowse.headercolor=clPeach\n"
                                             "[inStrings]\nsUpToDate=A jour\nsRowsSaved=%1 lignes dans %2\n"
                                             "sUpgradeWarning=Nouveau :\\n%1\\n%2 f-w %3\n"
                                             "[Toolbars]\ntbAddress.Caption=Adresse\n"));
    RecordingForm form;
    ApplyAdditionalTexts(path, form);
    // A colour that cannot be read stops the specified steps, not these.
    QCOMPARE(sUpToDate, QStringLiteral("A jour"));
    // sRowsSaved keeps %1 and %2 for arg, so 3 and /d/f.csv fill them in that order.
    QCOMPARE(sRowsSaved.arg(QStringLiteral("3"), QStringLiteral("/d/f.csv")), QStringLiteral("3 lignes dans /d/f.csv"));
    // A written \n in the file becomes a line break, while the placeholders stay for arg.
    QCOMPARE(sUpgradeWarning, QStringLiteral("Nouveau :\n%1\n%2 f-w %3"));
    QCOMPARE(form.captions["tbAddress"], QStringLiteral("Adresse"));
    // Keys the file lacks keep the English text.
    QCOMPARE(sNoPluginLoaded, QStringLiteral("No plug-in has been loaded."));
    QCOMPARE(form.captions["tbSave"], QStringLiteral("Save as..."));
    QCOMPARE(form.hints["edAddress"], QStringLiteral("Address of the page shown: type another and press Enter (Ctrl+L)"));

    // Applied again without a file: every text is English again.
    ApplyAdditionalTexts(TestEnvironment::freshFolder(QStringLiteral("none")) + "/vintra.ini", form);
    QCOMPARE(sUpToDate, QStringLiteral("Your software is up to date!"));
    QCOMPARE(form.captions["tbAddress"], QStringLiteral("Address"));
}

// The shipped English file must yield exactly what the program says with no file. Both are applied
// to a fresh form and flattened into one list each: hints and captions in the maps' name order,
// then the seven message globals and the additional message texts in their fixed order.
void TestSettingsFiles::englishFileSaysWhatTheProgramSaysWithoutOne()
{
    const QString english = QStringLiteral(VINTRA_SOURCE_DIR "/resources/install/INTL/vintra.ini");
    const QString none = TestEnvironment::freshFolder(QStringLiteral("builtin")) + "/vintra.ini";
    auto applied = [](const QString &file) {
        RecordingForm form;
        ApplyLanguageFile(file, form);
        ApplyAdditionalTexts(file, form);
        QStringList texts;
        for (const auto &[control, text] : form.hints)
            texts << "hint " + control + "=" + text;
        for (const auto &[control, text] : form.captions)
            texts << "caption " + control + "=" + text;
        for (QString *text : {&sNoTemplate, &sNoValidTemplate, &sSlowProcess, &sLinesInGrid, &sBrowserReady,
                              &sNosaveExcel1, &sNosaveExcel2})
            texts << *text;
        for (const LanguageText &t : AdditionalMessageTexts())
            texts << QLatin1String(t.key) + "=" + *t.text;
        return texts;
    };
    const QStringList fromFile = applied(english);
    const QStringList builtIn = applied(none);
    QCOMPARE(fromFile.size(), builtIn.size());
    // Compared one entry at a time, so a mismatch names the first differing text rather than two
    // whole lists.
    for (qsizetype i = 0; i < fromFile.size(); ++i)
        QCOMPARE(fromFile.at(i), builtIn.at(i));
}

void TestSettingsFiles::shippedLanguageFilesCarryEveryText_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("English") << QStringLiteral(VINTRA_SOURCE_DIR "/resources/install/INTL/vintra.ini");
    QTest::newRow("French") << QStringLiteral(VINTRA_SOURCE_DIR "/resources/install/FR/vintra.ini");
}

// Each shipped file must carry every additional message and control text, with the same %n
// placeholders as the English text, and the seven older message keys as well.
void TestSettingsFiles::shippedLanguageFilesCarryEveryText()
{
    QFETCH(QString, file);
    const IniFile ini(file);
    QVERIFY(ini.exists());
    // A default that no file line holds, so a key that is absent is told apart from one present
    // and empty.
    const QString missing = QStringLiteral("\x01missing");
    // "%1", "%2"... that a text names, in order of their numbers.
    auto placeholders = [](const QString &text) {
        QStringList found;
        // Only %1 to %9 are matched; the list is sorted, so a translation may place them in
        // another order but must name each as often as the English does.
        static const QRegularExpression marker(QStringLiteral("%[1-9]"));
        for (auto it = marker.globalMatch(text); it.hasNext();)
            found << it.next().captured();
        found.sort();
        return found;
    };
    for (const LanguageText &t : AdditionalMessageTexts()) {
        const QString value = ini.readString(QLatin1String(t.section), QLatin1String(t.key), missing);
        QVERIFY2(value != missing, t.key);
        QCOMPARE(placeholders(value), placeholders(QString::fromUtf8(t.english)));
    }
    for (const ControlTextKey &key : AdditionalControlKeys()) {
        const QString value = ini.readString(key.section, key.key, missing);
        QVERIFY2(value != missing, qPrintable(key.key));
        // Control texts must also be non-empty, which message texts are not required to be.
        QVERIFY2(!value.isEmpty(), qPrintable(key.key));
    }
    // The specified keys stay as they were named.
    for (const char *key : {"sNosaveExcel1", "sNosaveExcel2", "sNoValidTemplate", "sBrowserReady", "sNoTemplate",
                            "sSlowProcess", "sLinesInGrid"})
        QVERIFY2(ini.readString(QStringLiteral("inStrings"), QLatin1String(key), missing) != missing, key);
}

QTEST_GUILESS_MAIN(TestSettingsFiles)
#include "tst_settings_files.moc"
