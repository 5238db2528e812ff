#pragma once

#include <QString>
#include <QUrl>

// The address box above the main browser.

// The address to open for what the user typed, as a browser's address bar
// reads it: "example.com" is a web site, "/home/me/page.html" a local file,
// an address with its scheme stays as it is. Invalid when nothing usable
// was typed.
QUrl AddressFromTyped(const QString &typed);

// What the box shows for the browser's address: nothing for the home page
// (shown from the program folder) and the blank page, the address otherwise.
QString AddressShown(const QUrl &address, const QString &programFolder);
