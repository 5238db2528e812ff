/*
 * Reads a language file in INI form and puts its texts on the window's controls through
 * LanguageTarget, into the global message strings, and into header colours. ApplyLanguageFile
 * works through the hint table, the two header colours, the website hint, the caption table and
 * the message table, in that order. ApplyAdditionalTexts opens the file again and fills the texts
 * listed by AdditionalMessageTexts and the additional control table. Each read passes the table's
 * English text to IniFile as its default. LanguageFilePath and LanguageLocale decide which file is
 * read and which locale goes with it.
 */
#include "uLingo.h"

#include "MessageTexts.h"
#include "installation/IniFile.h"
#include "installation/InstallSettings.h"

#include <QDir>
#include <QHash>

namespace {
// One control text: where it sits in the language file, its English default, whether it becomes
// the control's hint or its caption, and the object name of the control that receives it.
struct TextStep {
    const char *section;
    const char *key;
    const char *defaultText;
    enum Kind { Hint, Caption } kind;
    const char *control;
};

// The key's prefix does not have to match the control: the tbbHome.hint key goes to the control
// named mnBtnHome.
const TextStep HintSteps[] = {
    {"Buttons", "tbbBack.hint", "Go Back", TextStep::Hint, "tbbBack"},
    {"Buttons", "tbbForward.hint", "Go Forward", TextStep::Hint, "tbbForward"},
    {"Buttons", "tbbRefresh.hint", "Refresh Page", TextStep::Hint, "tbbRefresh"},
    {"Buttons", "tbbCSV.hint", "Save as CSV text file", TextStep::Hint, "tbbcsv"},
    {"Buttons", "tbbOpen.hint", "Open Page Template", TextStep::Hint, "tbbOpen"},
    {"Buttons", "tbbStop.hint", "Stop Loading Page", TextStep::Hint, "tbbStop"},
    {"Buttons", "tbbSaveXLS.hint", "Save as Excel data file", TextStep::Hint, "tbbSaveXLS"},
    {"Buttons", "tbbClear.hint", "Empty Grid", TextStep::Hint, "tbbClear"},
    {"Buttons", "tbbDelete.hint", "Delete selected lines", TextStep::Hint, "tbbDelete"},
    {"Buttons", "tbbHome.hint", "Go to Start Page", TextStep::Hint, "mnBtnHome"},
    {"Buttons", "tbbBug.hint", "Report a Bug", TextStep::Hint, "tbbBug"},
    {"Buttons", "tbbCapture.hint", "Capture Data from current Page", TextStep::Hint, "tbbCapture"},
    {"Buttons", "tbbArobase.hint", "Capture Emails and other Extras (On/Off)", TextStep::Hint, "tbbArobase"},
    {"Buttons", "tbbDuplicates.hint", "Delete Duplicates", TextStep::Hint, "tbbDuplicates"},
    {"Buttons", "tbbNoImg.hint", "Show Images in Browser (On/Off)", TextStep::Hint, "tbbNoImg"},
};

// Put in front of every value read for spSpeed, including one taken from the default text.
const QString SpeedLabelIndent(18, QLatin1Char(' '));

// One key may feed several controls: the itiBug.Caption value also becomes fddiFeedback's caption.
const TextStep CaptionSteps[] = {
    {"LeftBar", "itiCapture.Caption", "Capture", TextStep::Caption, "itiCapture"},
    {"LeftBar", "itiSaveGrid.Caption", "My Grid", TextStep::Caption, "itiSaveGrid"},
    {"LeftBar", "itiClose.Caption", "Close Application", TextStep::Caption, "itiClose"},
    {"LeftBar", "hiBrowse.Caption", "Browsing", TextStep::Caption, "hiBrowse"},
    {"LeftBar", "hiAccount.Caption", "My Account", TextStep::Caption, "hiAccount"},
    {"LeftBar", "hiFeedback.Caption", "Feedback", TextStep::Caption, "hiFeedback"},
    {"LeftBar", "siExit.Caption", "Exit", TextStep::Caption, "siExit"},
    {"LeftBar", "cbAutoTurn.Caption", "Automatic Page Turn", TextStep::Caption, "cbAutoTurn"},
    {"LeftBar", "spSpeed.Caption", "                  Speed (seconds)", TextStep::Caption, "spSpeed"},
    {"LeftBar", "opWeb.Caption", "Web Navigation", TextStep::Caption, "opWeb"},
    {"LeftBar", "opData.Caption", "Data Grid", TextStep::Caption, "opData"},
    {"LeftBar", "mmIndic.text", "Progress Indicator", TextStep::Caption, "mmIndic"},
    {"LeftBar", "itiBug.Caption", "Send Bug Report", TextStep::Caption, "itiBug"},
    {"LeftBar", "itiEnquiries.Caption", "Other Enquiries", TextStep::Caption, "itiEnquiries"},
    {"LeftBar", "itiBug.Caption", "Send Bug Report", TextStep::Caption, "fddiFeedback"},
    {"LeftBar", "itiBug.Caption", "Send Bug Report", TextStep::Caption, "itiBug"},
    {"LeftBar", "itiWebsite.Caption", "Visit our Web Site", TextStep::Caption, "itiWebsite"},
    {"LeftBar", "fddiStartPage.Caption", "Open Page...", TextStep::Caption, "fddiStartPage"},
};

// A message read from the inStrings section, with its English default and the global QString it
// overwrites.
struct MessageStep {
    const char *key;
    const char *defaultText;
    QString *text;
};

// Unlike the additional texts, these values are stored as read, with no "\n" turned into a line
// break.
const MessageStep MessageSteps[] = {
    {"sNosaveExcel1", "Problem saving to Excel!", &sNosaveExcel1},
    {"sNosaveExcel2", "Saved to CSV instead...", &sNosaveExcel2},
    {"sNoValidTemplate", "Not a valid QTPL file!", &sNoValidTemplate},
    {"sBrowserReady", "Browser ready", &sBrowserReady},
    {"sNoTemplate", "No template currently selected!", &sNoTemplate},
    {"sSlowProcess", "Slow Process. Please wait...", &sSlowProcess},
    {"sLinesInGrid", "lines in grid", &sLinesInGrid},
};

// Controls beyond the specified steps, by object name.
const TextStep AdditionalControlSteps[] = {
    {"Buttons", "tbbHome.Caption", "Home", TextStep::Caption, "mnBtnHome"},
    {"Buttons", "btnFavorite.Caption", "Bookmark", TextStep::Caption, "btnFavorite"},
    {"Buttons", "btnFavorite.hint", "Bookmark this page", TextStep::Hint, "btnFavorite"},
    {"Buttons", "tbbCapture.Caption", "Capture", TextStep::Caption, "tbbCapture"},
    {"Buttons", "tbbSaveXLS.Caption", "Excel", TextStep::Caption, "tbbSaveXLS"},
    {"Buttons", "tbbCSV.Caption", "CSV", TextStep::Caption, "tbbcsv"},
    {"Buttons", "btnUpgrade.Caption", "Upgrade?", TextStep::Caption, "btnUpgrade"},
    {"Buttons", "btnUpgrade.hint", "Check for a newer Vintra", TextStep::Hint, "btnUpgrade"},
    {"Buttons", "AdvGlowButton1.hint", "Report a bug", TextStep::Hint, "AdvGlowButton1"},
    {"Buttons", "edAddress.hint", "Address of the page shown: type another and press Enter (Ctrl+L)", TextStep::Hint,
     "edAddress"},
    {"Toolbars", "tbOpen.Caption", "Open", TextStep::Caption, "tbOpen"},
    {"Toolbars", "tbAddress.Caption", "Address", TextStep::Caption, "tbAddress"},
    {"Toolbars", "tbCurrentPage.Caption", "Current Page", TextStep::Caption, "tbCurrentPage"},
    {"Toolbars", "tbNavigate.Caption", "Navigate", TextStep::Caption, "tbNavigate"},
    {"Toolbars", "tbData.Caption", "Data", TextStep::Caption, "tbData"},
    {"Toolbars", "tbSave.Caption", "Save as...", TextStep::Caption, "tbSave"},
    {"Toolbars", "tbDelete.Caption", "Delete", TextStep::Caption, "tbDelete"},
    {"Toolbars", "tbUpdate.Caption", "Upgrade", TextStep::Caption, "tbUpdate"},
    {"Menus", "mnHomeVintra.Caption", "Home - Vintra", TextStep::Caption, "mnHomeVintra"},
    {"Menus", "mnPlugInHome.Caption", "PlugIn - Home", TextStep::Caption, "mnPlugInHome"},
    {"Menus", "mnPassOff.Caption", "Pass off as new browser...", TextStep::Caption, "mnPassOff"},
    {"Menus", "mnOwnIdentity.Caption", "Vintra's own identity", TextStep::Caption, "mnOwnIdentity"},
    {"Menus", "ShowHideQuorListWindowlet1.Caption", "Show/Hide QuorList Windowlet", TextStep::Caption,
     "ShowHideQuorListWindowlet1"},
    {"Menus", "mnShowOptions.Caption", "Show Browsing Options ON/OFF", TextStep::Caption, "mnShowOptions"},
    {"Menus", "mnComma.Caption", "Comma (\",\")", TextStep::Caption, "mnComma"},
    {"Menus", "mnSemicolon.Caption", "Semi-colon (\";\")", TextStep::Caption, "mnSemicolon"},
    {"Menus", "mnTab.Caption", "Tab (\"     \")", TextStep::Caption, "mnTab"},
    {"Menus", "mnProtectFormulas.Caption", "Protect formulas", TextStep::Caption, "mnProtectFormulas"},
    {"LeftBar", "itiCaptureBadge.Caption", "Click to stop!", TextStep::Caption, "itiCaptureBadge"},
    {"LeftBar", "btnupdateprog.Caption", "Upgrade software?", TextStep::Caption, "btnupdateprog"},
    {"LeftBar", "edURL.text", "URL Navigator", TextStep::Caption, "edURL"},
    {"Browsing", "cgBrowserOptions.Caption", "Browser Options", TextStep::Caption, "cgBrowserOptions"},
    {"Browsing", "cbLoadImages.Caption", "Load images (Y/N)", TextStep::Caption, "cbLoadImages"},
    {"Browsing", "cbLoadSounds.Caption", "Load sounds (Y/N)", TextStep::Caption, "cbLoadSounds"},
    {"Browsing", "cbLoadVideos.Caption", "Load videos (Y/N)", TextStep::Caption, "cbLoadVideos"},
    {"Browsing", "cbActivateJavaScript.Caption", "Activate JavaScript (Y/N)", TextStep::Caption, "cbActivateJavaScript"},
    {"Browsing", "cbShowWarnings.Caption", "Show warnings (Y/N)", TextStep::Caption, "cbShowWarnings"},
};

// Turns the ASCII section and key into Latin-1 strings and leaves the fallback to
// IniFile::readString.
QString read(const IniFile &ini, const char *section, const char *key, const QString &defaultText)
{
    return ini.readString(QLatin1String(section), QLatin1String(key), defaultText);
}

// Reads the step's value, indents it if the control is spSpeed, then passes it by object name to
// the form as a hint or a caption, according to the step's kind.
void applyText(const IniFile &ini, const TextStep &step, LanguageTarget &form)
{
    QString value = read(ini, step.section, step.key, QString::fromUtf8(step.defaultText));
    // The spin edit's label is indented by 18 spaces, its default value too.
    if (qstrcmp(step.control, "spSpeed") == 0)
        value = SpeedLabelIndent + value;
    if (step.kind == TextStep::Hint)
        form.setHint(QLatin1String(step.control), value);
    else
        form.setCaption(QLatin1String(step.control), value);
}
}

// Accepts a case-insensitive colour identifier, or a number written as $hex, 0x hex or decimal. A
// number is taken as blue-green-red, with red in the low byte. For example, "$0000FF" gives 255,
// so red is 255 and the result is pure red. The identifiers in the table are stored as ordinary
// RGB, so "clRed" gives the same colour.
QColor StringToColor(const QString &text)
{
    static const QHash<QString, QRgb> identifiers = {
        {QStringLiteral("clblack"), 0x000000},   {QStringLiteral("clmaroon"), 0x800000},
        {QStringLiteral("clgreen"), 0x008000},   {QStringLiteral("clolive"), 0x808000},
        {QStringLiteral("clnavy"), 0x000080},    {QStringLiteral("clpurple"), 0x800080},
        {QStringLiteral("clteal"), 0x008080},    {QStringLiteral("clgray"), 0x808080},
        {QStringLiteral("clsilver"), 0xC0C0C0},  {QStringLiteral("clred"), 0xFF0000},
        {QStringLiteral("cllime"), 0x00FF00},    {QStringLiteral("clyellow"), 0xFFFF00},
        {QStringLiteral("clblue"), 0x0000FF},    {QStringLiteral("clfuchsia"), 0xFF00FF},
        {QStringLiteral("claqua"), 0x00FFFF},    {QStringLiteral("clltgray"), 0xC0C0C0},
        {QStringLiteral("cldkgray"), 0x808080},  {QStringLiteral("clwhite"), 0xFFFFFF},
        {QStringLiteral("clmoneygreen"), 0xC0DCC0}, {QStringLiteral("clskyblue"), 0xA6CAF0},
        {QStringLiteral("clcream"), 0xFFFBF0},   {QStringLiteral("clmedgray"), 0xA4A0A0},
        {QStringLiteral("clbtnface"), 0xF0F0F0}, {QStringLiteral("clwindow"), 0xFFFFFF},
        {QStringLiteral("clwindowtext"), 0x000000}, {QStringLiteral("clhighlight"), 0x0078D7},
        {QStringLiteral("clhighlighttext"), 0xFFFFFF}, {QStringLiteral("clinfobk"), 0xFFFFE1},
    };
    const QString t = text.trimmed();
    // Trimming and lowering make " clBlack " and "CLBLACK" find the same entry.
    const auto it = identifiers.constFind(t.toLower());
    if (it != identifiers.cend())
        return QColor::fromRgb(*it);

    bool ok = false;
    qlonglong number = 0;
    if (t.startsWith(QLatin1Char('$')))
        number = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        number = t.mid(2).toLongLong(&ok, 16);
    else
        number = t.toLongLong(&ok, 10);
    // Any value from INT_MIN to UINT_MAX passes, signed or unsigned, so "-1" becomes 0xFFFFFFFF
    // and gives white. Text that cannot be parsed throws LanguageFileError, and the message quotes
    // the text untrimmed.
    if (!ok || number < INT_MIN || number > UINT_MAX)
        throw LanguageFileError("'" + text.toStdString() + "' is not a valid colour");
    // Only the low 32 bits are kept, and the top byte is never used. For example, 0x12345678 gives
    // red 0x78, green 0x56 and blue 0x34.
    const quint32 bgr = quint32(number);
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// The order matters. If a colour throws, the hints are already set, but no header colour, caption
// or message is changed.
void ApplyLanguageFile(const QString &fileName, LanguageTarget &form)
{
    const IniFile ini(fileName);

    for (const TextStep &step : HintSteps)
        applyText(ini, step, form);

    // Both colours are read before either is set.
    const QColor headerColour = StringToColor(read(ini, "LeftBar", "hiBrowse.headercolor", QStringLiteral("clBlack")));
    const QColor captionColour = StringToColor(read(ini, "LeftBar", "hiBrowse.CaptionColor", QStringLiteral("clWhite")));
    // The same pair goes to all three headers, caption colour first and header colour second.
    for (const char *header : {"hiBrowse", "hiAccount", "hiFeedback"})
        form.setHeaderColours(QLatin1String(header), captionColour, headerColour);

    // With no key in the file, the hint falls back to what ReadMakerSite returns.
    form.setHint(QStringLiteral("itiWebsite"), read(ini, "LeftBar", "itiWebsite.hint", ReadMakerSite()));

    for (const TextStep &step : CaptionSteps)
        applyText(ini, step, form);

    // These writes change the globals declared in MessageTexts.h, and everything that shows those
    // messages sees the new values.
    for (const MessageStep &step : MessageSteps)
        *step.text = read(ini, "inStrings", step.key, QString::fromUtf8(step.defaultText));
}

// Opens the file separately from ApplyLanguageFile. Message values have "\n" turned into line
// breaks before they are stored, and control values are stored as read.
void ApplyAdditionalTexts(const QString &fileName, LanguageTarget &form)
{
    const IniFile ini(fileName);
    for (const LanguageText &t : AdditionalMessageTexts())
        *t.text = UnescapeLineBreaks(read(ini, t.section, t.key, QString::fromUtf8(t.english)));
    for (const TextStep &step : AdditionalControlSteps)
        applyText(ini, step, form);
}

// Gives the additional control table as strings in table order, so a caller can list or write
// these keys without a form.
QList<ControlTextKey> AdditionalControlKeys()
{
    QList<ControlTextKey> keys;
    for (const TextStep &step : AdditionalControlSteps)
        keys.append({QString::fromUtf8(step.section), QString::fromUtf8(step.key), QString::fromUtf8(step.defaultText),
                     QString::fromUtf8(step.control)});
    return keys;
}

// Looks for the lingo folder and then vintra.ini, ignoring case and including hidden entries. If
// nothing matches, the name is joined to the folder as given, so the path returned may not exist.
// For example, lingo "french" with a folder "French" holding "VINTRA.INI" gives
// programFolder/French/VINTRA.INI.
QString LanguageFilePath(const QString &programFolder, const QString &lingo)
{
    auto findEntry = [](const QString &folder, const QString &name, QDir::Filters filters) {
        const QDir dir(folder);
        for (const QString &entry : dir.entryList(filters | QDir::Hidden))
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return dir.filePath(entry);
        return dir.filePath(name);
    };
    QString folder = programFolder;
    // With an empty lingo, the file is looked for directly in the program folder.
    if (!lingo.isEmpty())
        folder = findEntry(programFolder, lingo, QDir::Dirs | QDir::NoDotAndDotDot);
    return findEntry(folder, QStringLiteral("vintra.ini"), QDir::Files);
}

// Tries the Locale key of the [Language] section first, then the lingo name in lower case. The
// first name QLocale knows, meaning its language is not C, wins. For example, lingo "FR" with no
// Locale key gives French. If neither works, the result is US English.
QLocale LanguageLocale(const QString &languageFile, const QString &lingo)
{
    const QString named = IniFile(languageFile).readString(QStringLiteral("Language"), QStringLiteral("Locale"), QString());
    // Only the lingo is lowered. The file's own locale name is just trimmed, and an empty name is
    // skipped.
    for (const QString &name : {named.trimmed(), lingo.trimmed().toLower()}) {
        if (name.isEmpty())
            continue;
        const QLocale locale(name);
        if (locale.language() != QLocale::C)
            return locale;
    }
    return QLocale(QLocale::English, QLocale::UnitedStates);
}
