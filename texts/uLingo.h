#pragma once

#include <QColor>
#include <QList>
#include <QLocale>
#include <QString>

#include <stdexcept>

// The controls a language file reaches, named by their object names.
class LanguageTarget {
public:
    virtual ~LanguageTarget() = default;
    virtual void setHint(const QString &control, const QString &text) = 0;
    virtual void setCaption(const QString &control, const QString &text) = 0;
    virtual void setHeaderColours(const QString &header, const QColor &captionColour, const QColor &headerColour) = 0;
};

class LanguageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Applies the language file's hints, captions, colours and message texts,
// in a fixed order. A missing file or key gives the built-in default. A colour
// that cannot be read raises LanguageFileError, leaving the steps after it
// undone.
void ApplyLanguageFile(const QString &fileName, LanguageTarget &form);

// Every other text of the window and its messages (the keys beside the
// specified ones): captions of toolbar buttons, toolbars, menus and the
// browsing options, and the message texts of MessageTexts.h. A key missing
// from the file gives the English text. Independent of ApplyLanguageFile's
// colours: a colour that cannot be read does not stop these.
void ApplyAdditionalTexts(const QString &fileName, LanguageTarget &form);

// The keys ApplyAdditionalTexts gives to controls: section, key, English
// text and the control's object name.
struct ControlTextKey {
    QString section;
    QString key;
    QString english;
    QString control;
};
QList<ControlTextKey> AdditionalControlKeys();

// The language file of an installation: programFolder, the language folder
// and "vintra.ini"; folder and file name are found without regard to case.
QString LanguageFilePath(const QString &programFolder, const QString &lingo);

// The language's locale, for dates and the standard dialogs' own texts: the
// language file's "Locale" of section "Language" ("fr_FR"), else the language
// folder's name taken as a language code ("FR"), else English.
QLocale LanguageLocale(const QString &languageFile, const QString &lingo);

// A colour identifier ("clBlack") or a number (decimal, or hexadecimal after
// "$") whose low three bytes are red, green and blue, red lowest.
QColor StringToColor(const QString &text);
