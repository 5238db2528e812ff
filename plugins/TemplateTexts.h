#pragma once

#include <QString>

// The language file's texts of making a template the active one; held by
// reference, so that a language file applied later is used.
struct TemplateTexts {
    const QString &noTemplate;
    const QString &noValidTemplate;       // followed by the cause on a line of its own
    const QString &applicationProblem;
    const QString &templateInUse;         // opening a template during a run
    const QString &templateStillRunning;  // a template's hook has not returned
    const QString &templateFailed;        // %1 template, %2 "Hook: message"
    const QString &checkingPluginUpdates;
    const QString &templateCaption;       // %1 name, %2 author, %3 note
    const QString &pluginHome;            // followed by the start page
    const QString &pluginUpdate;          // %1 address, %2 local date, %3 the site's date
    const QString &welcome;               // the caption's end at start-up
    const QString &cannotReachPage;       // followed by the cause on a line of its own
};
