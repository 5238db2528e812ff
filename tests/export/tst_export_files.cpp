/*
 * Checks, on real files, how the CSV and workbook writers treat the place they write to. Saves
 * through symbolic links must reach the link's target. A failure must raise an ExportError whose
 * text names the user's path and the system's cause, and the folder's entries must stay as they
 * were. A replaced file must keep its mode bits. Each test works in a fresh folder under one
 * temporary base that anyone may pass through, so tests that switch the effective user with
 * AsOrdinaryUser can still reach it. main decides once, before the test object exists, whether the
 * full-disk case may mount a small file system.
 */
#include "ExportFixtures.h"

#include "export/CsvWriter.h"
#include "export/WorkbookWriter.h"
#include "grid/GridModel.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ExportFixtures;

// What both writers share about the file they write: symbolic links are
// written through, failures name the user's file and the system's cause,
// and a failed save leaves the folder as it was.
namespace {
// User id that AsOrdinaryUser switches the effective user to; the destructor switches back to 0.
constexpr uid_t kNobody = 65534;

// Dispatches on the exact text "CSV", which writes CSV with a comma separator. Any other value,
// such as "workbook", goes through a fresh WorkbookWriter. A failure leaves this function as the
// writer's exception, which errorsNameTheFileAndTheCause catches as ExportError.
void save(const QString &format, const GridModel &grid, const QString &path)
{
    if (format == QLatin1String("CSV"))
        MySaveToCSV(grid, path, QLatin1Char(','));
    else
        WorkbookWriter().SaveToXLS(grid, path);
}

// The bytes a successful file of each format must start with. As in save, anything other than
// "CSV" counts as the workbook.
QByteArray leadOf(const QString &format) { return format == QLatin1String("CSV") ? "\xEF\xBB\xBF" : "PK\x03\x04"; }

// While alive (and asked for), file access is checked as for an ordinary
// user: the superuser may write anywhere, which would hide the refusals
// tested here.
class AsOrdinaryUser {
public:
    // seteuid is tried only when wanted and the effective user is 0. switched_ is true only if
    // that call succeeded, so the destructor undoes only a switch that happened. Run as any other
    // user, nothing is switched.
    explicit AsOrdinaryUser(bool wanted = true) : switched_(wanted && ::geteuid() == 0 && ::seteuid(kNobody) == 0) {}
    ~AsOrdinaryUser()
    {
        // Failing to become the superuser again would leave later tests and cleanup running as
        // kNobody, so the whole run stops here.
        if (switched_ && ::seteuid(0) != 0)
            qFatal("could not become the superuser again");
    }

private:
    bool switched_;
};

// A folder of a file system holding `bytes`, for as long as the test runs.
QString smallFileSystem(const QString &folder, qint64 bytes)
{
    // tmpfs takes its capacity in bytes through the size= option. The full-disk case asks for 64 *
    // 1024 = 65536 bytes, which the bulky grid must overflow.
    const QByteArray options = "size=" + QByteArray::number(bytes);
    // An empty string reports a failed mount, and the caller checks for it. Otherwise the tmpfs
    // covers the folder until the caller unmounts it.
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0)
        return QString();
    return folder;
}
}

class TestExportFiles : public QObject {
    Q_OBJECT
public:
    // Whether the test runs in a mount namespace of its own, where it may
    // make a small file system to fill up.
    explicit TestExportFiles(bool ownMounts) : ownMounts_(ownMounts) {}

private slots:
    void initTestCase();
    void symbolicLinkIsWrittenThrough_data();
    void symbolicLinkIsWrittenThrough();
    void linkInAFolderWhereNothingMayBeMade();
    void errorsNameTheFileAndTheCause_data();
    void errorsNameTheFileAndTheCause();
    void rightsOfTheReplacedFileStay_data();
    void rightsOfTheReplacedFileStay();

private:
    // Folders that an ordinary user may pass through (a home folder may not
    // let them), each new and empty.
    QString folder(const QString &name)
    {
        QDir dir(base_.path() + QLatin1Char('/') + name);
        // Removing first empties a folder that an earlier data row of the same test filled. mkpath
        // then makes it again; its result is not checked here.
        dir.removeRecursively();
        QDir().mkpath(dir.path());
        return dir.path();
    }
    // QTemporaryDir fills in the XXXXXX to make a unique name, and removes the folder with
    // everything in it when the test object goes.
    QTemporaryDir base_{QDir::tempPath() + QStringLiteral("/vintra-files-XXXXXX")};
    bool ownMounts_;
    // grid_ holds two small rows for saves that should succeed. bulky_ is filled with the noisy
    // rows, for saves that must run into a space or size limit.
    GridModel grid_{locale()};
    GridModel bulky_{locale()};
};

void TestExportFiles::initTestCase()
{
    QVERIFY(base_.isValid());
    // Opens the base to everyone for reading and passing through, so kNobody can reach the folders
    // made below it.
    QVERIFY(::chmod(QFile::encodeName(base_.path()).constData(), 0755) == 0);
    // Each row text joins its cells with ¤: "x¤1" gives the cells x and 1.
    fill(grid_, {"A", "B"}, {"x¤1", "y¤2"});
    fill(bulky_, {"A", "B"}, noisyRows());
}

void TestExportFiles::symbolicLinkIsWrittenThrough_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("linkTo");  // what the link holds; "@" stands for the target folder
    QTest::addColumn<bool>("chained");    // a link to a link to the target
    QTest::addColumn<bool>("targetThere");

    // Every situation runs once per format, so each row name starts with the format to keep the
    // names distinct.
    for (const QString format : {"CSV", "workbook"}) {
        const QByteArray f = format.toUtf8();
        QTest::newRow(f + ": a link by full path") << format << "@/data.out" << false << true;
        // Link text without a leading slash is resolved from the link's own folder:
        // links/../target/data.out reaches the same file as the full path.
        QTest::newRow(f + ": a link by relative path into another folder") << format << "../target/data.out" << false << true;
        QTest::newRow(f + ": a link to a link") << format << "@/data.out" << true << true;
        // The link dangles before the save, so the save must create the target rather than turn
        // the link into a regular file.
        QTest::newRow(f + ": a link to a file not there yet") << format << "@/data.out" << false << false;
    }
}

void TestExportFiles::symbolicLinkIsWrittenThrough()
{
    QFETCH(QString, format);
    QFETCH(QString, linkTo);
    QFETCH(bool, chained);
    QFETCH(bool, targetThere);
    const QString root = folder(QStringLiteral("links"));
    const QString links = root + QStringLiteral("/links");
    const QString targets = root + QStringLiteral("/target");
    QVERIFY(QDir().mkpath(links) && QDir().mkpath(targets));
    const QString target = targets + QStringLiteral("/data.out");
    if (targetThere)
        writeFile(target, "the previous save");
    // Expands @ to the target folder: "@/data.out" becomes <root>/target/data.out. The relative
    // row has no @ and stays as it is.
    const QString holds = QString(linkTo).replace(QLatin1Char('@'), targets);
    QString link = links + QStringLiteral("/saved.out");
    if (chained) {
        QVERIFY(QFile::link(holds, links + QStringLiteral("/inner.out")));
        // The outer link holds only "inner.out", so it resolves inside links, and the save has to
        // follow two links to reach the target.
        QVERIFY(QFile::link(QStringLiteral("inner.out"), link));
    } else {
        QVERIFY(QFile::link(holds, link));
    }
    save(format, grid_, link);

    // The link must still be a link and still resolve to the target, which shows the content
    // landed there and the link was not replaced.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(QFileInfo(link).canonicalFilePath()), QFileInfo(target));
    QVERIFY(readAll(target).startsWith(leadOf(format)));
    const QStringList expectedLinks = chained ? QStringList{"inner.out", "saved.out"} : QStringList{"saved.out"};
    // Only the links may remain beside the link, and only data.out beside the target, so no side
    // file is left in either folder.
    QCOMPARE(entries(links), expectedLinks);
    QCOMPARE(entries(targets), QStringList{"data.out"});
}

void TestExportFiles::linkInAFolderWhereNothingMayBeMade()
{
    // The new file is made beside the file the link points to, not beside
    // the link: a save through a link in a closed folder works.
    const QString root = folder(QStringLiteral("closed"));
    const QString closed = root + QStringLiteral("/closed");
    const QString open = root + QStringLiteral("/open");
    QVERIFY(QDir().mkpath(closed) && QDir().mkpath(open));
    QVERIFY(QFile::setPermissions(open, QFileDevice::Permissions(0x7777)));
    QVERIFY(QFile::link(open + QStringLiteral("/data.csv"), closed + QStringLiteral("/data.csv")));
    // The folder is closed only after the link exists. With 0555 an ordinary user may pass through
    // closed but may not create anything in it.
    QVERIFY(::chmod(QFile::encodeName(closed).constData(), 0555) == 0);
    {
        // The block ends the switch before the checks, and before the chmod that opens the folder
        // again.
        AsOrdinaryUser user;
        MySaveToCSV(grid_, closed + QStringLiteral("/data.csv"), QLatin1Char(','));
    }
    QVERIFY(readAll(open + QStringLiteral("/data.csv")).startsWith(leadOf(QStringLiteral("CSV"))));
    // The open folder holds only the target afterwards, so whatever the writer made there was put
    // in place without a leftover.
    QCOMPARE(entries(open), QStringList{"data.csv"});
    ::chmod(QFile::encodeName(closed).constData(), 0755);
}

void TestExportFiles::errorsNameTheFileAndTheCause_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("situation");
    // cause is a substring the error text must contain. For the missing folder it is the phrase
    // "does not exist".
    QTest::addColumn<QString>("cause");

    for (const QString format : {"CSV", "workbook"}) {
        const QByteArray f = format.toUtf8();
        QTest::newRow(f + ": a full disk") << format << "full" << "No space left on device";
        QTest::newRow(f + ": a folder where no file may be made") << format << "closed folder" << "Permission denied";
        QTest::newRow(f + ": a file the user may not write") << format << "read-only file" << "Permission denied";
        QTest::newRow(f + ": a folder that is not there") << format << "missing folder" << "does not exist";
        QTest::newRow(f + ": a folder in the file's place") << format << "folder" << "Is a directory";
        // This row is the only one that makes a FileSizeLimit, in the test body around the save.
        QTest::newRow(f + ": a file over the size limit") << format << "size limit" << "File too large";
    }
}

void TestExportFiles::errorsNameTheFileAndTheCause()
{
    QFETCH(QString, format);
    QFETCH(QString, situation);
    QFETCH(QString, cause);
    QString dir = folder(QStringLiteral("errors"));
    // The full-disk row needs the private mount namespace from main, and is skipped without it. On
    // success smallFileSystem returns the same path, now backed by the tmpfs.
    if (situation == QLatin1String("full")) {
        if (!ownMounts_)
            QSKIP("filling a disk takes a small file system, which only the superuser may make");
        dir = smallFileSystem(dir, 64 * 1024);
        QVERIFY2(!dir.isEmpty(), "could not make a small file system");
    }
    // Every row except the missing folder puts something at the path: a folder in the file's
    // place, or a previous save whose bytes are checked afterwards.
    QString path = dir + QStringLiteral("/saved.out");
    if (situation == QLatin1String("missing folder"))
        path = dir + QStringLiteral("/not there/saved.out");
    else if (situation == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else
        writeFile(path, "the previous save");
    // saved.out already exists in the folder that is then closed, so any new entry the writer
    // needs in that folder is refused.
    if (situation == QLatin1String("closed folder"))
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0555) == 0);
    if (situation == QLatin1String("read-only file")) {
        // The folder is opened to everyone (0777), so only the file's own 0444 mode can refuse the
        // write.
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    }
    // Names in the folder before the save, compared afterwards: a failed save may neither add nor
    // remove an entry.
    const QStringList before = entries(dir);

    QString message;
    {
        // Only the two permission rows switch the user, because the superuser would not be refused
        // in them.
        AsOrdinaryUser user(situation == QLatin1String("closed folder") || situation == QLatin1String("read-only file"));
        // The limit exists only for the size-limit row and lasts until the end of this block, so
        // it covers the save and nothing else.
        std::optional<FileSizeLimit> limit;
        if (situation == QLatin1String("size limit"))
            limit.emplace(64 * 1024);
        // A save that does not throw leaves message empty, and the startsWith check below then
        // fails.
        try {
            save(format, bulky_, path);
        } catch (const ExportError &error) {
            message = error.text();
        }
    }
    ::chmod(QFile::encodeName(dir).constData(), 0755);

    // The path appears exactly as the caller passed it, quoted, after "Could not write", followed
    // by ": " and the cause.
    QVERIFY2(message.startsWith(QStringLiteral("Could not write \"%1\": ").arg(path)), qPrintable(message));
    QVERIFY2(message.contains(cause), qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("/.saved.out")), qPrintable(message)); // never the new file's own name
    QVERIFY2(!message.contains(QLatin1String("Unknown error")), qPrintable(message));
    QCOMPARE(entries(dir), before);
    if (before.contains(QStringLiteral("saved.out")))
        QCOMPARE(readAll(path), QByteArray("the previous save"));
    // Unmounting drops the tmpfs with its contents and uncovers the folder beneath it.
    if (situation == QLatin1String("full"))
        QVERIFY(::umount(QFile::encodeName(dir).constData()) == 0);
}

void TestExportFiles::rightsOfTheReplacedFileStay_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("CSV") << "CSV";
    QTest::newRow("workbook") << "workbook";
}

void TestExportFiles::rightsOfTheReplacedFileStay()
{
    QFETCH(QString, format);
    const QString dir = folder(QStringLiteral("rights"));
    const QString kept = dir + QStringLiteral("/kept.out");
    writeFile(kept, "old");
    QVERIFY(::chmod(QFile::encodeName(kept).constData(), 0640) == 0);
    // umask returns the mask it replaces, which is restored after both saves. 027 takes away group
    // write and every right of others.
    const mode_t previousMask = ::umask(027);
    // Saves over a file whose mode was set to 0640 before the mask changed.
    save(format, grid_, kept);
    // A file that was not there gets 0666 masked by 027: 0666 & ~027 = 0640.
    save(format, grid_, dir + QStringLiteral("/new.out"));
    ::umask(previousMask);
    struct stat status {};
    QVERIFY(::stat(QFile::encodeName(kept).constData(), &status) == 0);
    // Masking with 07777 drops the file-type bits of st_mode, leaving only the permission bits to
    // compare.
    QCOMPARE(status.st_mode & 07777, mode_t(0640));
    QVERIFY(::stat(QFile::encodeName(dir + QStringLiteral("/new.out")).constData(), &status) == 0);
    QCOMPARE(status.st_mode & 07777, mode_t(0640)); // 0666 less the mask
    QVERIFY(readAll(kept).startsWith(leadOf(format)));
}

int main(int argc, char **argv)
{
    // Before any thread starts: a mount namespace of the test's own, so that
    // the small file system of the full-disk case goes with the test.
    const bool ownMounts = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    QCoreApplication app(argc, argv);
    // The test object receives whether the namespace worked, and skips the full-disk row when it
    // did not. Making / private and recursive keeps the test's mounts from reaching other
    // namespaces.
    TestExportFiles test(ownMounts);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_export_files.moc"
