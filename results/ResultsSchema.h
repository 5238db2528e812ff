#pragma once

#include <QString>
#include <QStringList>

// Names of the results tables and columns. Any caption or template name is
// safe: names are quoted identifiers, cut to PostgreSQL's 63 bytes on a
// character's edge, never empty, never one of the key or system columns, and
// unique within a table (letter case counts, as it does for quoted names).
namespace ResultsSchema {

inline constexpr char kJobsTable[] = "vintra_jobs";
inline constexpr char kPagesTable[] = "vintra_pages";
// The key columns of a template's table, before the captions' columns.
inline constexpr char kJobColumn[] = "job";
inline constexpr char kPageColumn[] = "page";
inline constexpr char kPlaceColumn[] = "place";

// The name in double quotes, any double quote doubled.
QString quoted(const QString &name);

// The table of a template's rows.
QString tableName(const QString &templateName);

// A column per caption, in the captions' order: an empty caption is named
// "column N" (N its place from 1), a repeated one gets " 2", " 3"...
QStringList columnNames(const QStringList &captions);

// The name cut to at most maxBytes of UTF-8, on a character's edge.
QString fitted(const QString &name, int maxBytes = 63);

} // namespace ResultsSchema
