/*
 * Remembers which page number each normalised address and each record text first led to. The run
 * can then tell when an address or a set of records comes back; clear() forgets both for a new
 * run.
 */
#include "PagesMet.h"

#include <QUrl>

void PagesMet::clear()
{
    byAddress_.clear();
    byRecords_.clear();
}

int PagesMet::atAddress(const QString &address) const
{
    return byAddress_.value(addressKey(address), 0);
}

int PagesMet::withRecords(const QString &records) const
{
    return records.isEmpty() ? 0 : byRecords_.value(qHash(records), 0);
}

void PagesMet::note(int page, const QString &address, const QString &records)
{
    // A repeated address overwrites, keeping the latest page number, while records keep the first
    // page that showed them.
    if (!address.isEmpty())
        byAddress_.insert(addressKey(address), page);
    // Every page's records: the first turn in place may bring back the page
    // reached by its address.
    if (!records.isEmpty() && !byRecords_.contains(qHash(records)))
        byRecords_.insert(qHash(records), page);
}

QString PagesMet::addressKey(const QString &address)
{
    QUrl url = QUrl::fromUserInput(address).adjusted(QUrl::NormalizePathSegments);
    if (url.port() == (url.scheme() == QLatin1String("https") ? 443 : url.scheme() == QLatin1String("http") ? 80 : -2))
        url.setPort(-1);
    return url.toString(QUrl::FullyEncoded);
}
