#pragma once

#include <QByteArray>
#include <QString>

// The file a save writes. The bytes go to a new file beside the target, and
// only once all of them are on the disk does that file take the target's
// name, in one step: a failed or cancelled save leaves the target as it was.
// A symbolic link as the target is written through: the file it points to
// is replaced (the new file is made beside that one), the link stays.
//
// Every failure raises ExportError with a text naming the user's file (as
// given, never the temporary one) and the system's cause: "No space left on
// device", "Permission denied", a missing folder.
class TargetFile {
public:
    explicit TargetFile(const QString &fileName);
    // Removes the new file unless commit() put it in place.
    ~TargetFile();
    TargetFile(const TargetFile &) = delete;
    TargetFile &operator=(const TargetFile &) = delete;

    void write(const char *data, qint64 size);
    // On the disk, the target's permissions (or those a new file gets),
    // then the target's name.
    void commit();

    const QString &fileName() const { return fileName_; }

private:
    [[noreturn]] void fail(int error) const;

    QString fileName_;   // as the user named it
    QByteArray target_;  // the file finally replaced, links followed
    QByteArray temporary_;
    int fd_ = -1;
    bool committed_ = false;
};
