#pragma once

#include <QString>
#include <QStringList>

// What may be shown of a PostgreSQL connection string (a URL or key=value
// pairs): never its password. libpq's own error texts can quote the string
// or a piece of it, so they go through hide() too.
namespace ConnectionText {

// The string with every password in it replaced by "***".
QString shown(const QString &conninfo);

// The passwords the string holds, as written and as decoded.
QStringList secretsOf(const QString &conninfo);

// text with the string itself shown as shown() shows it and each of its
// secrets replaced by "***".
QString hide(const QString &text, const QString &conninfo);

} // namespace ConnectionText
