#pragma once

#include "grid/GridModel.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QStringList>
#include <QtTest>

#include <sys/resource.h>

#include <csignal>

// Shared by the export tests: grids from record lines, the Python readers,
// and a file-size limit that makes writes fail half-way.
namespace ExportFixtures {

inline QLocale locale() { return QLocale(QLocale::English, QLocale::UnitedStates); }

// A grid with the given captions and rows (record lines, fields joined by "¤").
inline void fill(GridModel &grid, const QStringList &captions, const QStringList &lines)
{
    for (int column = 0; column < captions.size(); ++column) {
        if (column < grid.columnCount())
            grid.setColumnCaption(column, captions[column]);
        else
            grid.appendColumn(captions[column], 100);
    }
    for (const QString &line : lines)
        grid.addRow(line.split(QChar(0x00A4)));
}

// An empty folder of the test's own (its HOME is a folder of the build).
inline QString freshFolder(const QString &name)
{
    QDir dir(qEnvironmentVariable("HOME", QDir::tempPath()) + QStringLiteral("/work/") + name);
    dir.removeRecursively();
    QDir().mkpath(dir.path());
    return dir.path();
}

// Rows enough for any of the saves to pass 64 KB on the way.
inline QStringList bulkyRows()
{
    QStringList rows;
    for (int i = 0; i < 3000; ++i)
        rows << QStringLiteral("row %1¤%2").arg(i).arg(QString(60, QLatin1Char('v')));
    return rows;
}

// Rows that compress badly, so that a workbook of them stays large on disk.
inline QStringList noisyRows()
{
    QStringList rows;
    quint32 seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        QString noise;
        for (int c = 0; c < 60; ++c) {
            seed = seed * 1664525u + 1013904223u;
            noise += QChar('a' + (seed >> 24) % 26);
        }
        rows << QStringLiteral("row %1¤%2").arg(i).arg(noise);
    }
    return rows;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Runs a Python script with arguments and returns what it printed as JSON.
inline QVariant runPython(const QString &script, const QStringList &arguments)
{
    QProcess python;
    python.start(QStringLiteral(VINTRA_TEST_PYTHON), QStringList{QStringLiteral("-c"), script} + arguments);
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        qWarning().noquote() << "python failed:" << python.readAllStandardError();
        return QVariant();
    }
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(python.readAllStandardOutput(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "python printed no JSON:" << error.errorString();
        return QVariant();
    }
    return json.toVariant();
}

// A JSON list of lists of texts (null as an empty text).
inline QList<QStringList> textRows(const QVariant &json)
{
    QList<QStringList> rows;
    for (const QVariant &row : json.toList()) {
        QStringList values;
        for (const QVariant &value : row.toList())
            values << value.toString();
        rows << values;
    }
    return rows;
}

// While alive, no file of this process may grow past `bytes`: a write that
// would is refused with EFBIG, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous_); }

private:
    rlimit previous_{};
};

} // namespace ExportFixtures
