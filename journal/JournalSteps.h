#pragma once

// The kinds of entries in the journal's record of steps (table `log`).
// Stored in files: never renumber.
namespace JournalStep {
enum Kind {
    Page = 1,     // first_id, count: its rows (data); number, address, next
    Sort = 2,     // number: column, extra: order
    Delete = 3,   // data: ids of the rows removed
    Dedupe = 4,   // data: ids of the rows removed
    Clear = 5,    // first_id: every row below it goes; count: rows then
    RunStart = 6, // address: template path, next: its name, number: 1 when it resumes, data: its settings
    RunEnd = 7,   // number: the outcome
};
}

// Newer layouts raise the number; a file of another number is not read.
constexpr int kJournalLayout = 1;
