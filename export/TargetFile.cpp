#include "TargetFile.h"

#include "ExportError.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kMaxLinks = 40; // as the system allows in one path

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QString cannotWrite(const QString &fileName, const QString &cause)
{
    return QStringLiteral("Could not write \"%1\": %2").arg(fileName, cause);
}

QString causeOf(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The file a path finally names once every symbolic link on the way is
// followed; a link to a file not there yet names that file.
QByteArray resolveLinks(const QString &fileName)
{
    QByteArray path = QFile::encodeName(QFileInfo(fileName).absoluteFilePath());
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat status {};
        if (::lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        QByteArray link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.constData(), link.data(), link.size());
        if (length < 0)
            return path;
        link.truncate(length);
        path = link.startsWith('/') ? link : folderOf(path) + '/' + link;
    }
    throw ExportError(cannotWrite(fileName, causeOf(ELOOP)));
}

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
}

TargetFile::TargetFile(const QString &fileName) : fileName_(fileName), target_(resolveLinks(fileName))
{
    struct stat existing {};
    if (::stat(target_.constData(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            fail(EISDIR);
        // A file the user may not write stays as it is, although its folder
        // would let it be replaced.
        if (::faccessat(AT_FDCWD, target_.constData(), W_OK, AT_EACCESS) != 0)
            fail(errno);
    }
    const QByteArray folder = folderOf(target_);
    const QByteArray name = target_.mid(target_.lastIndexOf('/') + 1);
    temporary_ = folder + "/." + name + ".XXXXXX";
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ >= 0)
        return;
    const int error = errno;
    temporary_.clear();
    const QString where = QFile::decodeName(folder);
    if (error == ENOENT)
        throw ExportError(cannotWrite(fileName_, QStringLiteral("the folder \"%1\" does not exist").arg(where)));
    if (error == EACCES)
        throw ExportError(cannotWrite(fileName_, QStringLiteral("%1: no file may be made in the folder \"%2\"")
                                                     .arg(causeOf(error), where)));
    fail(error);
}

TargetFile::~TargetFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && !temporary_.isEmpty())
        ::unlink(temporary_.constData());
}

void TargetFile::fail(int error) const { throw ExportError(cannotWrite(fileName_, causeOf(error))); }

void TargetFile::write(const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, static_cast<std::size_t>(qMin<qint64>(size, qint64(1) << 30)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        data += written;
        size -= written;
    }
}

void TargetFile::commit()
{
    // The rights of the file replaced, or those a new file gets; the owner
    // too where the system lets us keep it.
    struct stat existing {};
    if (::stat(target_.constData(), &existing) == 0) {
        ::fchmod(fd_, existing.st_mode & 07777);
        if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            && ::fchown(fd_, existing.st_uid, existing.st_gid) != 0) {
            // Not ours to give: the file is the saver's from now on.
        }
    } else {
        ::fchmod(fd_, newFileMode());
    }
    if (::fdatasync(fd_) != 0)
        fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail(errno);
    if (::rename(temporary_.constData(), target_.constData()) != 0)
        fail(errno);
    committed_ = true;
    // The new name on the disk too; the file is in place whatever this says.
    const int folder = ::open(folderOf(target_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}
