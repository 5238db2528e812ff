#pragma once

// Shared by the job tests: job lists written as real files.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

namespace JobFiles {

// Writes `text` as it is (no line-end translation) and returns the path.
inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        QTest::qFail(qPrintable(QStringLiteral("cannot write ") + path), __FILE__, __LINE__);
    return path;
}

// A job list from lines whose fields are joined by "|" for readability:
// each "|" becomes a tab, each line ends with "\n".
inline QByteArray tsv(const QStringList &lines)
{
    QByteArray text;
    for (const QString &line : lines)
        text += QString(line).replace(QLatin1Char('|'), QLatin1Char('\t')).toUtf8() + '\n';
    return text;
}

} // namespace JobFiles
