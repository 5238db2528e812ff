#pragma once

#include <QHash>
#include <QString>

// The pages a run has taken, by address and by their records, so that a
// page that comes back (a link or a redirect to an earlier page, records
// turned in place that an earlier page showed) ends the run.
class PagesMet {
public:
    void clear();
    // The number of the page taken at this address, 0 when none was.
    int atAddress(const QString &address) const;
    // The number of the page that showed these records, 0 when none did.
    int withRecords(const QString &records) const;
    // Notes a page; address empty for a page turned in place.
    void note(int page, const QString &address, const QString &records);

    // One address for the ways of writing it that reach the same page.
    static QString addressKey(const QString &address);

private:
    QHash<QString, int> byAddress_;
    QHash<size_t, int> byRecords_;
};
