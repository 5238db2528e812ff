#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QtGlobal>

namespace {
QtMessageHandler previousHandler = nullptr;

void filterMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    for (const char *noise : {"Sandboxing disabled by user", "propagateSizeHints",
                              "No suitable graphics backend", "WebEngineContext used before",
                              "Release of profile requested"})
        if (message.contains(QLatin1String(noise)))
            return;
    if (previousHandler)
        previousHandler(type, context, message);
}
}

void TestEnvironment::quietEngineMessages()
{
    previousHandler = qInstallMessageHandler(filterMessages);
}

QString TestEnvironment::freshFolder(const QString &name)
{
    const QString root = qEnvironmentVariable("HOME", QDir::tempPath()) + QStringLiteral("/work");
    QDir dir(root + QLatin1Char('/') + name);
    dir.removeRecursively();
    QDir().mkpath(dir.path());
    return dir.path();
}

QString TestEnvironment::closedPortBase()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/").arg(port);
}

QStringList TestEnvironment::csvLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool TestEnvironment::writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

TestEnvironment::DesktopMailSetting::DesktopMailSetting(bool mailProgramNamed)
{
    static int made = 0;
    const QString root = freshFolder(QStringLiteral("desktop-%1").arg(++made));
    const QList<QPair<QByteArray, QString>> folders = {
        {"XDG_CONFIG_HOME", root + QStringLiteral("/config")},
        {"XDG_CONFIG_DIRS", root + QStringLiteral("/system-config")},
        {"XDG_DATA_HOME", root + QStringLiteral("/data")},
        {"XDG_DATA_DIRS", root + QStringLiteral("/system-data")},
    };
    for (const auto &[name, folder] : folders) {
        saved_.append({name, qEnvironmentVariableIsSet(name.constData()) ? qgetenv(name.constData()) : QByteArray("\0", 1)});
        QDir().mkpath(folder);
        qputenv(name.constData(), folder.toLocal8Bit());
    }
    if (mailProgramNamed) {
        writeFile(root + QStringLiteral("/config/mimeapps.list"),
                  "[Default Applications]\nx-scheme-handler/mailto=vintra-test-mail.desktop\n");
        writeFile(root + QStringLiteral("/data/applications/vintra-test-mail.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Test mail\nExec=true %u\n"
                  "MimeType=x-scheme-handler/mailto;\n");
    }
}

TestEnvironment::DesktopMailSetting::~DesktopMailSetting()
{
    for (const auto &[name, value] : saved_) {
        if (value == QByteArray("\0", 1))
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

TestEnvironment::ProgramRun TestEnvironment::finishProgram(QProcess &process, int timeoutMs)
{
    ProgramRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.out = QStringLiteral("(did not end)");
        return run;
    }
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TestEnvironment::ProgramRun TestEnvironment::runProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return finishProgram(process);
}
