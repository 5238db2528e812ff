#pragma once

#include <QByteArray>
#include <QString>

// Set-up shared by the test programs.
namespace TestEnvironment {
// Drops the engine's start-up chatter from the test output.
void quietEngineMessages();
// A folder under the test's own temporary area, created empty.
QString freshFolder(const QString &name);
// Writes bytes to path, making its folder; false when it cannot.
bool writeFile(const QString &path, const QByteArray &bytes);
}
