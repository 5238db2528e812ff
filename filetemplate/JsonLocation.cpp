/*
 * Finds where things sit in a JSON text, for messages that name a line. LineOfOffset turns a byte
 * offset into a line number, and OffsetOfPath runs a one-pass Scanner that walks the text while
 * following a path of keys and indexes. The Scanner keeps a cursor, the best offset reached so far
 * and a found flag, and it stops moving that offset once the last path item matches. The text must
 * already be valid JSON: nothing is checked.
 */
#include "JsonLocation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

namespace filetemplate {

int LineOfOffset(const QByteArray &text, qsizetype offset)
{
    offset = qBound<qsizetype>(0, offset, text.size());
    int line = 1;
    for (qsizetype i = 0; i < offset; ++i)
        if (text[i] == '\n')
            ++line;
    return line;
}

namespace {

// A scanner over text already known to be valid JSON: it only needs to
// find boundaries, never to report errors.
class Scanner {
public:
    Scanner(const QByteArray &text, const QVariantList &path) : s_(text), path_(path) {}

    qsizetype find()
    {
        // Until a path item matches, the offset is that of the top-level value itself, so an empty
        // path or a first key that is absent gives the start of the document.
        skipBlanks();
        if (at_ >= s_.size())
            return -1;
        best_ = at_;
        value(0, true);
        return best_;
    }

private:
    void skipBlanks()
    {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
            ++at_;
    }

    // A string at the cursor, decoded; the cursor ends after its quote.
    QString string()
    {
        const qsizetype from = at_;
        // Skips the opening quote. An escape moves the cursor two bytes, so an escaped quote never
        // ends the string.
        ++at_;
        while (at_ < s_.size() && s_[at_] != '"')
            at_ += s_[at_] == '\\' ? 2 : 1;
        ++at_;
        // Decoding through the JSON reader handles every escape.
        const QByteArray literal = '[' + s_.mid(from, at_ - from) + ']';
        return QJsonDocument::fromJson(literal).array().at(0).toString();
    }

    // Skips (or follows, when onPath) the value at the cursor.
    void value(int depth, bool onPath)
    {
        skipBlanks();
        if (at_ >= s_.size())
            return;
        const char c = s_[at_];
        // Only values on the path are compared, and only while path items remain. Example: for
        // path ["a",1] on {"a":[5,6]}, key "a" sets the offset to 1, then its '[' sets it to 5,
        // and element 1 sets it to 8.
        const bool follow = onPath && depth < path_.size();
        if (c == '{') {
            ++at_;
            for (;;) {
                skipBlanks();
                if (at_ >= s_.size() || s_[at_] == '}') {
                    ++at_;
                    return;
                }
                if (s_[at_] == ',') {
                    ++at_;
                    continue;
                }
                const qsizetype keyAt = at_;
                const QString key = string();
                skipBlanks();
                ++at_; // ':'
                // A key matches only a QString path item, so an int item never matches an object
                // member.
                const bool match = follow && path_[depth].typeId() == QMetaType::QString && key == path_[depth].toString();
                // found_ blocks later matches, so with duplicate keys the first one wins.
                if (match && !found_) {
                    best_ = keyAt;
                    if (depth + 1 == path_.size())
                        found_ = true;
                }
                skipBlanks();
                // For a member that is not the path's last, the offset moves to its object or
                // array, so a path that ends early names the deepest container reached.
                if (match && !found_ && depth + 1 < path_.size() && (s_[at_] == '{' || s_[at_] == '['))
                    best_ = at_;
                value(depth + 1, match && !found_);
            }
        }
        if (c == '[') {
            ++at_;
            int index = 0;
            for (;;) {
                skipBlanks();
                if (at_ >= s_.size() || s_[at_] == ']') {
                    ++at_;
                    return;
                }
                if (s_[at_] == ',') {
                    ++at_;
                    ++index;
                    continue;
                }
                // Indexes are counted by the commas passed, and they match only an int path item.
                const bool match = follow && path_[depth].typeId() == QMetaType::Int && path_[depth].toInt() == index;
                if (match && !found_) {
                    best_ = at_;
                    if (depth + 1 == path_.size())
                        found_ = true;
                }
                value(depth + 1, match && !found_);
            }
        }
        if (c == '"') {
            string();
            return;
        }
        // A number, true, false or null runs up to the next delimiter.
        while (at_ < s_.size() && s_[at_] != ',' && s_[at_] != '}' && s_[at_] != ']')
            ++at_;
    }

    // Both references must outlive the Scanner. OffsetOfPath meets this by using a temporary.
    const QByteArray &s_;
    const QVariantList &path_;
    qsizetype at_ = 0;
    qsizetype best_ = -1;
    bool found_ = false;
};

} // namespace

qsizetype OffsetOfPath(const QByteArray &json, const QVariantList &path)
{
    return Scanner(json, path).find();
}

} // namespace filetemplate
