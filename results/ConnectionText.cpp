/*
 * Masks PostgreSQL connection passwords in text meant for display. shown() rewrites a connection
 * string itself, choosing URI or keyword=value patterns by how the string starts. secretsOf()
 * gathers every spelling the password may take: raw, percent-decoded, unquoted, unescaped, and as
 * libpq parses it. hide() swaps the whole connection string for its shown form, then every
 * gathered secret for the mask.
 */
#include "ConnectionText.h"

#include <QRegularExpression>
#include <QUrl>

#include <libpq-fe.h>

namespace ConnectionText {

namespace {

const QString kHidden = QStringLiteral("***");

// scheme://user:password@ — libpq ends the user part at the first '@'
// before any '/', and the password at that '@'.
const QRegularExpression &uriUserPart()
{
    static const QRegularExpression re(QStringLiteral("^(\\s*postgres(?:ql)?://[^@/:]*:)([^@/]*)(@)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &uriPasswordParameter()
{
    static const QRegularExpression re(QStringLiteral("([?&]password=)([^&]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// password = value, the value bare or in single quotes with \-escapes.
const QRegularExpression &keywordPassword()
{
    // The quoted alternative's closing quote is optional, so an unterminated quote masks to the
    // end of the text. A bare value stops at whitespace.
    static const QRegularExpression re(QStringLiteral("(\\bpassword\\s*=\\s*)('(?:[^'\\\\]|\\\\.)*'?|\\S*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool isUri(const QString &conninfo)
{
    const QString start = conninfo.trimmed();
    return start.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || start.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString decoded(const QString &value)
{
    return QUrl::fromPercentEncoding(value.toUtf8());
}

} // namespace

QString shown(const QString &conninfo)
{
    QString text = conninfo;
    if (isUri(text)) {
        text.replace(uriUserPart(), QStringLiteral("\\1") + kHidden + QStringLiteral("\\3"));
        text.replace(uriPasswordParameter(), QStringLiteral("\\1") + kHidden);
    } else {
        text.replace(keywordPassword(), QStringLiteral("\\1") + kHidden);
    }
    return text;
}

QStringList secretsOf(const QString &conninfo)
{
    QStringList secrets;
    const auto add = [&](const QString &secret) {
        // An empty secret is skipped, since replacing an empty string would put the mask between
        // every character of the text.
        if (!secret.isEmpty() && !secrets.contains(secret))
            secrets << secret;
    };
    if (isUri(conninfo)) {
        const QRegularExpressionMatch user = uriUserPart().match(conninfo);
        if (user.hasMatch()) {
            add(user.captured(2));
            // Both the encoded and decoded spellings are kept, since the text being hidden may
            // carry either.
            add(decoded(user.captured(2)));
        }
        auto parameters = uriPasswordParameter().globalMatch(conninfo);
        while (parameters.hasNext()) {
            const QString value = parameters.next().captured(2);
            add(value);
            add(decoded(value));
        }
    } else {
        auto pairs = keywordPassword().globalMatch(conninfo);
        while (pairs.hasNext()) {
            QString value = pairs.next().captured(2);
            add(value);
            if (value.startsWith(QLatin1Char('\''))) {
                value = value.mid(1);
                if (value.endsWith(QLatin1Char('\'')))
                    value.chop(1);
                add(value);
                // Tracing 'a\'b': the raw value is added first, then a\'b without the quotes, then
                // a'b with the escapes undone.
                add(value.replace(QStringLiteral("\\'"), QStringLiteral("'")).replace(QStringLiteral("\\\\"), QStringLiteral("\\")));
            }
        }
    }
    // What libpq itself reads, when it can read the string.
    if (PQconninfoOption *options = PQconninfoParse(conninfo.toUtf8().constData(), nullptr)) {
        // libpq ends the option array with an entry whose keyword is null. An unparseable string
        // gives no array and adds nothing.
        for (PQconninfoOption *option = options; option->keyword; ++option) {
            if (qstrcmp(option->keyword, "password") == 0 && option->val)
                add(QString::fromUtf8(option->val));
        }
        PQconninfoFree(options);
    }
    // Longest first, so that a secret holding another is hidden whole.
    std::sort(secrets.begin(), secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return secrets;
}

QString hide(const QString &text, const QString &conninfo)
{
    QString result = text;
    // An empty connection string is skipped, because replacing an empty string would insert the
    // masked form everywhere.
    if (!conninfo.isEmpty())
        result.replace(conninfo, shown(conninfo));
    for (const QString &secret : secretsOf(conninfo)) {
        if (secret != kHidden)
            result.replace(secret, kHidden);
    }
    return result;
}

} // namespace ConnectionText
