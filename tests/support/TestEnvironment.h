#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <QList>
#include <QPair>

// Set-up shared by the test programs.
namespace TestEnvironment {
// Drops the engine's start-up chatter from the test output.
void quietEngineMessages();
// A folder under the test's own temporary area, created empty.
QString freshFolder(const QString &name);
// "http://127.0.0.1:PORT/" for a local port nobody listens on.
QString closedPortBase();
// Writes bytes to path, making its folder; false when it cannot.
bool writeFile(const QString &path, const QByteArray &bytes);
// The lines of a CSV file Vintra wrote (UTF-8 after a byte-order mark,
// lines ended by CR LF), the captions first; none when it cannot be read.
QStringList csvLines(const QString &path);

// How a program the test started ended: its exit code (-2 when it crashed,
// -1 when it did not end in time and was killed) and what it printed.
struct ProgramRun {
    int code = -1;
    QString out, err;
    QString all() const { return out + err; }
};
// Waits for a started program to end, killing it after timeoutMs.
ProgramRun finishProgram(QProcess &process, int timeoutMs = 240000);
ProgramRun runProgram(const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The desktop as xdg-mime sees it while this lives: XDG folders of the
// test's own, with or without a program named for mailto: addresses. The
// variables it changes are given back at its end.
class DesktopMailSetting {
public:
    explicit DesktopMailSetting(bool mailProgramNamed);
    ~DesktopMailSetting();
    DesktopMailSetting(const DesktopMailSetting &) = delete;
    DesktopMailSetting &operator=(const DesktopMailSetting &) = delete;

private:
    QList<QPair<QByteArray, QByteArray>> saved_; // name, value ("\0" when it was not set)
};
}
