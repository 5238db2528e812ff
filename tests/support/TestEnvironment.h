#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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
}
