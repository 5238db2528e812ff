/*
 * Reads single keys from the Application section of index.ini in the program folder, opening the
 * file anew on every call, and derives the maker site's address and short name. MakerSiteName
 * passes ReadMakerSite's result to MakerSiteNameOf.
 */
#include "InstallSettings.h"

#include "Globals.h"
#include "IniFile.h"

#include <QHostAddress>
#include <QUrl>

const QString DefaultMakerSite = QStringLiteral("https://www.quorware.example/vintra/");

namespace {
QString readApplicationKey(const QString &key, const QString &defaultValue)
{
    return IniFile(ProgramFolder + QStringLiteral("index.ini"))
        .readString(QStringLiteral("Application"), key, defaultValue);
}
}

QString ReadAppName() { return readApplicationKey(QStringLiteral("AppName"), QStringLiteral("Vintra - ")); }
QString ReadLingo() { return readApplicationKey(QStringLiteral("Lingo"), QStringLiteral("INTL")); }
QString ReadDistrib() { return readApplicationKey(QStringLiteral("Distrib"), QString()); }

QString ReadMakerSite()
{
    QString base = readApplicationKey(QStringLiteral("MakerSite"), DefaultMakerSite);
    // A key present with an empty value also falls back to the default address.
    if (base.isEmpty())
        base = DefaultMakerSite;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

QString MakerSiteNameOf(const QString &baseAddress)
{
    const QString host = QUrl(baseAddress).host().toLower();
    // An IP address is returned whole, since dropping its last label would give a meaningless
    // name.
    if (host.isEmpty() || !QHostAddress(host).isNull())
        return host;
    const QStringList labels = host.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (labels.size() < 2)
        return host;
    return labels.at(labels.size() - 2);
}

QString MakerSiteName() { return MakerSiteNameOf(ReadMakerSite()); }
