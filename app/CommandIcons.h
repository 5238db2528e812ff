#pragma once

#include <QIcon>
#include <QString>

// Small icons for the window's commands, from the desktop style.
QIcon CommandIcon(const QString &name);
