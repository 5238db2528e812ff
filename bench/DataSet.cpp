/*
 * Generates reproducible listing lines. Fields are built from a word vocabulary made once from a
 * fixed seed, and columns are joined with "¤", the sign takePage splits on. The same seed and
 * index always give the same text. line() mixes new lines with exact repeats of earlier ones and
 * with lines that share an earlier line's first three columns. freshLine() draws from a separate
 * index range.
 */
#include "DataSet.h"

#include <QStringList>

#include <array>

namespace {
// Adds a fixed increment to the state, then mixes it with shifts and multiplies. Each call returns
// a new 64-bit value, and the same starting state always gives the same sequence.
std::uint64_t splitmix(std::uint64_t &state)
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

const QChar kSign(0x00A4);

// Word lists made once from syllables, so that fields read like the names,
// towns and notes of a web listing rather than random letters.
struct Vocabulary {
    QStringList latin, greek, cyrillic, cjk;

    Vocabulary()
    {
        std::uint64_t state = 42;
        const QString consonants = QStringLiteral("bcdfghjklmnprstvwz");
        const QString vowels = QStringLiteral("aeiouy");
        const QString accented = QStringLiteral("éèêàâäçîïôöùûüñøåæ");
        // 3000 Latin words, each 2 to 4 consonant-vowel syllables, so at least 4 characters. About
        // 8% of vowels are accented, and every third word is capitalised.
        for (int w = 0; w < 3000; ++w) {
            QString word;
            const int syllables = 2 + static_cast<int>(splitmix(state) % 3);
            for (int s = 0; s < syllables; ++s) {
                word += consonants[splitmix(state) % consonants.size()];
                word += splitmix(state) % 100 < 8 ? accented[splitmix(state) % accented.size()]
                                                  : vowels[splitmix(state) % vowels.size()];
            }
            if (w % 3 == 0)
                word[0] = word[0].toUpper();
            latin << word;
        }
        // 600 words in each other script: Greek and Cyrillic words of 4 to 8 letters, and CJK
        // words of 2 or 3 ideographs.
        for (int w = 0; w < 600; ++w) {
            QString g, c, k;
            const int n = 4 + static_cast<int>(splitmix(state) % 5);
            for (int i = 0; i < n; ++i) {
                g += QChar(char16_t(0x03B1 + splitmix(state) % 25));
                c += QChar(char16_t(0x0430 + splitmix(state) % 32));
            }
            for (int i = 0; i < 2 + static_cast<int>(splitmix(state) % 2); ++i)
                k += QChar(char16_t(0x4E00 + splitmix(state) % 3000));
            greek << g;
            cyrillic << c;
            cjk << k;
        }
    }
};

const Vocabulary &vocabulary()
{
    static const Vocabulary words;
    return words;
}

QString fitTo(QString text, int length)
{
    if (text.size() > length) {
        text.truncate(length);
        // Never end on the first half of a surrogate pair or a space.
        while (!text.isEmpty() && (text.back().isHighSurrogate() || text.back() == QLatin1Char(' ')))
            text.chop(1);
    }
    return text;
}
}

QString DataSet::field(std::uint64_t &state, int column) const
{
    const Vocabulary &words = vocabulary();
    // A target length from 12 to 40 characters. Text is built until it reaches this length and is
    // then cut back by fitTo.
    const int length = 12 + static_cast<int>(splitmix(state) % 29);
    const auto latin = [&] { return words.latin[splitmix(state) % words.latin.size()]; };
    QString text;
    switch (column) {
    case 3: { // a telephone number
        text = QStringLiteral("+%1 ").arg(splitmix(state) % 90 + 10);
        while (text.size() < length)
            text += QString::number(splitmix(state) % 10) + (text.size() % 3 == 0 ? QStringLiteral(" ") : QString());
        return fitTo(text, length);
    }
    case 4: // a mail address
        text = latin().toLower() + QLatin1Char('.') + latin().toLower() + QLatin1Char('@') + latin().toLower()
            + QStringLiteral(".com");
        return fitTo(text, qMax(length, 12));
    case 5: // a web address
        text = QStringLiteral("www.") + latin().toLower() + QStringLiteral(".org/") + latin().toLower();
        return fitTo(text, length);
    default:
        break;
    }
    // The script for free-text columns: 80% Latin, 7% Greek, 7% Cyrillic and 6% CJK.
    const std::uint64_t script = splitmix(state) % 100;
    const QStringList &list = script < 80   ? words.latin
                              : script < 87 ? words.greek
                              : script < 94 ? words.cyrillic
                                            : words.cjk;
    while (text.size() < length) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += list[splitmix(state) % list.size()];
        // Only a CJK first word is shorter than 4 characters, so only such column-2 values get a
        // number from 1 to 200 put in front.
        if (column == 2 && text.size() < 4)
            text = QString::number(splitmix(state) % 200 + 1) + QLatin1Char(' ') + text;
    }
    return fitTo(text, length);
}

QString DataSet::fields(std::uint64_t i, int from, QString prefix) const
{
    std::uint64_t state = seed_ ^ (i * 0x2545F4914F6CDD1DULL);
    // Every column is generated even when it is skipped. This keeps the state's draws aligned, so
    // fields(i, 3, p) gives columns 3 and after the same values that fields(i, 0, ...) would. A
    // separator goes before each column after the first, which joins the values correctly onto a
    // prefix of three columns.
    for (int k = 0; k < kColumns; ++k) {
        QString value = field(state, k);
        if (k < from)
            continue;
        if (k)
            prefix += kSign;
        prefix += value;
    }
    return prefix;
}

QString DataSet::freshLine(std::uint64_t i) const
{
    // Setting the top bit moves the index outside the range line() passes for indices below 2^63.
    return fields(i ^ 0x8000000000000000ULL, 0, QString());
}

QString DataSet::line(std::uint64_t i) const
{
    std::uint64_t state = seed_ + i;
    const std::uint64_t kind = splitmix(state) % 100;
    // Index 0 is always new. Other indices repeat an earlier line for kinds 0 to 29, borrow an
    // earlier line's first columns for kinds 30 to 39, and are new otherwise. Each recursive call
    // uses a smaller index, so it ends.
    if (i > 0 && kind < 30)
        return line(splitmix(state) % i); // the same line again
    if (i > 0 && kind < 40) {
        // The caption and key columns of an earlier line, its own values elsewhere.
        const QStringList parts = line(splitmix(state) % i).split(kSign);
        return fields(i, 3, parts.mid(0, 3).join(kSign));
    }
    return fields(i, 0, QString());
}
