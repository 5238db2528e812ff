#pragma once

class QLocale;

// Qt's own texts (the buttons of message boxes, the file dialogs) and the
// dates and numbers shown in the program's language: the locale becomes the
// default one and Qt's translations for it are loaded from Qt's translations
// folder, in place of those an earlier call loaded. A language Qt has no
// translation for keeps Qt's English texts.
void UseLanguageForQt(const QLocale &locale);
