#include "AddressBox.h"

QUrl AddressFromTyped(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    // No working folder: a bare name is a host, as in a browser, never a
    // file that happens to lie in the current folder.
    const QUrl url = QUrl::fromUserInput(text);
    if (!url.isValid() || url.scheme().isEmpty())
        return {};
    return url;
}

QString AddressShown(const QUrl &address, const QString &programFolder)
{
    if (address.isEmpty() || address == QUrl(QStringLiteral("about:blank")))
        return {};
    if (!programFolder.isEmpty() && address == QUrl::fromLocalFile(programFolder))
        return {};
    return address.toString();
}
