#pragma once

#include <QString>

// The language file's texts of the template maker; held by reference, so
// that a language file applied later is used. "%1", "%2"... stand for what
// the message names.

namespace maker {

// The draft's refusals and the captions it gives new columns.
struct DraftTexts {
    // Captions.
    const QString &columnCaption;    // %1 the column's number
    const QString &detailCaption;
    const QString &emailCaption;
    const QString &phoneCaption;
    // The captions the page's search made up, in the program's language.
    const QString &textCaption;
    const QString &titleCaption;
    const QString &linkCaption;
    const QString &linkTextCaption;
    const QString &namedLinkCaption; // %1 what the link is of
    // Refusals.
    const QString &noColumn;         // %1 the column's number
    const QString &badCaption;
    const QString &noRecordsYet;
    const QString &notALink;
    const QString &linkNowhere;      // %1 the link's address
    const QString &needDetailLink;
    const QString &controlNotFound;
    const QString &nothingToSave;
    const QString &noName;
};

// What the maker says as the user points in the page, and its draft's texts.
struct MakerTexts {
    DraftTexts draft;
    const QString &noPage;
    const QString &newTemplate;
    const QString &found;             // %1 records
    const QString &nothingFound;
    const QString &nextSet;           // %1 the control
    const QString &noNext;
    const QString &clickPart;
    const QString &clickNext;
    const QString &clickDetailLink;
    const QString &clickDetailPart;
    const QString &noDetailLink;
    const QString &openingDetail;     // %1 address
    const QString &detailTimeout;     // %1 seconds
    const QString &detailNotLoaded;   // %1 address, %2 why
    const QString &outside;
    const QString &columnAdded;       // %1 caption
    const QString &fewRecords;        // %1 caption, %2 hits, %3 records
    const QString &detailLinkSet;     // %1 address
    const QString &replace;           // %1 file
    const QString &kept;              // %1 file
    const QString &saved;             // %1 path
    const QString &savedWithDetails;  // %1 path
    const QString &cannotSave;        // %1 why
};

// The maker panel's captions.
struct MakerPanelTexts {
    const QString &title;
    const QString &name;
    const QString &columns;
    const QString &remove;
    const QString &left;
    const QString &right;
    const QString &addColumn;
    const QString &pickNext;
    const QString &pickDetailLink;
    const QString &addDetailColumn;
    const QString &preview;
    const QString &cancelPick;
    const QString &save;
    const QString &close;
    const QString &key;               // a key column's hint
    const QString &keyMark;           // %1 a key column's caption in the preview
};

} // namespace maker
