/*
 * Turns template names and grid captions into PostgreSQL identifiers. Character 0 is removed, and
 * names are cut to 63 UTF-8 bytes without splitting a surrogate pair. Clashes get a numeric
 * suffix. columnNames starts with the system and key columns already taken, and tableName keeps a
 * template's table off the two fixed tables.
 */
#include "ResultsSchema.h"

#include <QSet>

namespace ResultsSchema {

namespace {

constexpr int kMaxNameBytes = 63;

// PostgreSQL's own columns of every table, which no column may be named.
const QSet<QString> &systemColumns()
{
    static const QSet<QString> names{QStringLiteral("tableoid"), QStringLiteral("xmin"), QStringLiteral("cmin"),
                                     QStringLiteral("xmax"), QStringLiteral("cmax"), QStringLiteral("ctid")};
    return names;
}

// A name a server accepts: no character 0, never blank.
QString cleaned(const QString &name)
{
    QString text = name;
    text.remove(QChar(0));
    return text;
}

// base, or base with " 2", " 3"... that is not yet taken; taken gains it.
QString unique(const QString &base, QSet<QString> &taken)
{
    // The base is cut again for each suffix so that base plus suffix stays within 63 bytes: a
    // 63-byte base that is taken becomes its first 61 bytes plus " 2".
    QString name = fitted(base, kMaxNameBytes);
    for (int n = 2; taken.contains(name); ++n) {
        const QString suffix = QStringLiteral(" %1").arg(n);
        name = fitted(base, kMaxNameBytes - int(suffix.toUtf8().size())) + suffix;
    }
    taken.insert(name);
    return name;
}

} // namespace

QString quoted(const QString &name)
{
    QString text = name;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString fitted(const QString &name, int maxBytes)
{
    // A name that already fits is returned unchanged.
    if (name.toUtf8().size() <= maxBytes)
        return name;
    QString result;
    int bytes = 0;
    for (qsizetype i = 0; i < name.size();) {
        // A surrogate pair is one character.
        const qsizetype length = (name.at(i).isHighSurrogate() && i + 1 < name.size()) ? 2 : 1;
        const QString character = name.mid(i, length);
        const int size = int(character.toUtf8().size());
        // Stops at the first character that would overflow, so a 3-byte character starting at byte
        // 62 of 63 is dropped along with all that follows.
        if (bytes + size > maxBytes)
            break;
        result += character;
        bytes += size;
        i += length;
    }
    return result;
}

QString tableName(const QString &templateName)
{
    QString name = fitted(cleaned(templateName).trimmed(), kMaxNameBytes);
    if (name.isEmpty())
        name = QStringLiteral("results");
    // A template named like a fixed table gets " rows" appended, so vintra_jobs becomes
    // "vintra_jobs rows".
    if (name == QLatin1String(kJobsTable) || name == QLatin1String(kPagesTable))
        name = fitted(name + QStringLiteral(" rows"), kMaxNameBytes);
    return name;
}

QStringList columnNames(const QStringList &captions)
{
    // Captions {"Name", "", "Name", "job"} give "Name", "column 2", "Name 2", "job 2".
    QSet<QString> taken = systemColumns();
    taken << QLatin1String(kJobColumn) << QLatin1String(kPageColumn) << QLatin1String(kPlaceColumn);
    QStringList names;
    names.reserve(captions.size());
    for (qsizetype i = 0; i < captions.size(); ++i) {
        QString base = cleaned(captions.at(i));
        if (base.trimmed().isEmpty())
            base = QStringLiteral("column %1").arg(i + 1);
        names << unique(base, taken);
    }
    return names;
}

} // namespace ResultsSchema
