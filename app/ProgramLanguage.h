#pragma once

class QFileDialog;
class QLocale;

// Qt's own texts (the buttons of message boxes, the file dialogs) and the
// dates and numbers shown in the program's language: the locale becomes the
// default one and Qt's translations for it are loaded from Qt's translations
// folder, in place of those an earlier call loaded. A language Qt has no
// translation for keeps Qt's English texts.
void UseLanguageForQt(const QLocale &locale);

// The list of a file dialog of the program's own in its language too: the
// dates in the default locale (Qt's list takes the system's), folders named
// as Qt's translation of the dialog names them.
void ListFilesInLanguage(QFileDialog &dialog);
