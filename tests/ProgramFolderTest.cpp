/*
 * Checks ProgramFolder against real folders, links, owners and modes laid out in a WorkFolder.
 * Each test prepares a path ending in `fm`, builds a ProgramFolder on it and calls
 * makeWhereMissing(), then compares the open state, the refused-link flag or the errno with what
 * the layout calls for. Device and inode numbers tell which folder was really opened, and the disk
 * is looked at afterwards for anything made, replaced or lost.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix/ProgramFolder.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestSupport.h"

using fm::ProgramFolder;
using fm::test::require;
using fm::test::WorkFolder;

namespace {

// The result is a temporary: its constData() holds until the end of the full expression, so
// callers pass it straight into a system call.
QByteArray bytesOf(const QString& path) {
    return QFile::encodeName(path);
}

void setMode(const QString& path, mode_t mode) {
    require(::chmod(bytesOf(path).constData(), mode) == 0, "cannot set the mode of " + path);
}

// Gives `path` itself, a link not followed, to nobody, as another user's.
void giveToNobody(const QString& path) {
    const passwd* nobody = ::getpwnam("nobody");
    require(nobody && ::lchown(bytesOf(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0,
            "cannot give " + path + " to nobody");
}

// Whether the open folder is the one at `path`.
bool isFolderAt(const ProgramFolder& folder, const QString& path) {
    struct stat open {};
    struct stat there {};
    // stat() follows links, so `path` may be a link to the folder. An inode number is unique
    // within one device, hence both are compared.
    return folder.isOpen() && ::fstat(folder.get(), &open) == 0 &&
           ::stat(bytesOf(path).constData(), &there) == 0 && open.st_dev == there.st_dev &&
           open.st_ino == there.st_ino;
}

}  // namespace

// The folders the program writes in, `fm/` under an XDG base folder: reached without following a
// link that anyone but the user could have put there.
class ProgramFolderTest : public QObject {
    Q_OBJECT
private slots:
    void linkInItsPlace_data();
    void linkInItsPlace();
    void missingFolderIsMadePrivate();
    void baseFolderMayBeAnyLink();
    void nothingIsMadeWhereALinkDangles();
    void fileInItsPlaceStays();
};

// Each row changes what decides the outcome: the base folder's mode, its owner or the link's
// owner. With 0700 and both owners the user, the link is followed; 0770 alone is enough to have it
// refused.
void ProgramFolderTest::linkInItsPlace_data() {
    QTest::addColumn<int>("baseMode");
    QTest::addColumn<bool>("othersFolder");
    QTest::addColumn<bool>("othersLink");
    QTest::addColumn<bool>("followed");
    QTest::newRow("the user's own, in a folder of theirs no one else may write (a dotfile manager)")
        << 0700 << false << false << true;
    QTest::newRow("in a sticky folder everyone may write, whoever made it")
        << 01777 << false << false << false;
    QTest::newRow("in a folder the group may write") << 0770 << false << false << false;
    // 0755 lets neither group nor others write, so the folder's owner is the sole ground for
    // refusal here.
    QTest::newRow("the user's own, in another user's folder that its owner may write")
        << 0755 << true << false << false;
    QTest::newRow("another user's, in a folder of the user's") << 0700 << false << true << false;
}

void ProgramFolderTest::linkInItsPlace() {
    QFETCH(int, baseMode);
    QFETCH(bool, othersFolder);
    QFETCH(bool, othersLink);
    QFETCH(bool, followed);
    // Giving a file away takes root, so the rows that change no owner still run for an ordinary
    // user.
    if ((othersFolder || othersLink) && ::geteuid() != 0) {
        FM_SKIP_FOR_MACHINE("another user's file needs root to be made");
    }
    WorkFolder folder;
    const QString base = folder.path("cache");
    const QString target = folder.path("elsewhere");
    QVERIFY(QDir().mkpath(base));
    QVERIFY(QDir().mkpath(target));
    folder.write("elsewhere/scale", "kept\n");
    QVERIFY(QFile::link(target, base + "/fm"));
    // chmod is not subject to the umask, so 0770 and 01777 take effect exactly as the row states.
    setMode(base, static_cast<mode_t>(baseMode));
    if (othersFolder) {
        giveToNobody(base);
    }
    if (othersLink) {
        giveToNobody(base + "/fm");
    }

    ProgramFolder programFolder((base + "/fm").toStdString());
    programFolder.makeWhereMissing();
    QCOMPARE(programFolder.isOpen(), followed);
    // The two flags are opposites here because the target exists; a dangling link or a plain file
    // leaves both false.
    QCOMPARE(programFolder.isRefusedLink(), !followed);
    if (followed) {
        QVERIFY(isFolderAt(programFolder, target));
    } else {
        QCOMPARE(programFolder.error(), ELOOP);
        QVERIFY(QFileInfo(base + "/fm").isSymLink());
    }
    // Holds for followed and refused links alike: hidden entries are listed too, so any stray file
    // in the target would show.
    QCOMPARE(QDir(target).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList{"scale"});
    QCOMPARE(folder.read("elsewhere/scale"), "kept\n");
}

void ProgramFolderTest::missingFolderIsMadePrivate() {
    WorkFolder folder;
    const QString path = folder.path("state/home/fm");
    ProgramFolder programFolder(path.toStdString());
    // Construction alone makes nothing, not even `state`, the topmost missing parent.
    QVERIFY(!programFolder.isOpen());
    QCOMPARE(programFolder.error(), ENOENT);
    QVERIFY(!QFileInfo::exists(folder.path("state")));

    programFolder.makeWhereMissing();
    QVERIFY(isFolderAt(programFolder, path));
    struct stat status {};
    // lstat, so that a link to a folder would fail the S_ISDIR check.
    QCOMPARE(::lstat(bytesOf(path).constData(), &status), 0);
    QVERIFY(S_ISDIR(status.st_mode));
    // The mask drops the file type and keeps the set-ID and sticky bits, which must be clear as
    // well.
    QCOMPARE(status.st_mode & 07777, mode_t(0700));
}

// The XDG folder is the user's own choice, so a link there is followed wherever it lies.
void ProgramFolderTest::baseFolderMayBeAnyLink() {
    WorkFolder folder;
    QVERIFY(QDir().mkpath(folder.path("shared")));
    QVERIFY(QDir().mkpath(folder.path("real-state")));
    // The same mode gets a link at `fm` itself refused in linkInItsPlace; here the link is one
    // level higher, and `fm` is made inside its target.
    setMode(folder.path("shared"), 01777);
    QVERIFY(QFile::link(folder.path("real-state"), folder.path("shared/state")));
    ProgramFolder programFolder(folder.path("shared/state/fm").toStdString());
    programFolder.makeWhereMissing();
    QVERIFY(isFolderAt(programFolder, folder.path("real-state/fm")));
}

void ProgramFolderTest::nothingIsMadeWhereALinkDangles() {
    WorkFolder folder;
    QVERIFY(QDir().mkpath(folder.path("cache")));
    // In a private folder the user's own link would be followed, so the failure comes from the
    // missing target: ENOENT, not a refusal.
    setMode(folder.path("cache"), 0700);
    QVERIFY(QFile::link(folder.path("gone"), folder.path("cache/fm")));
    ProgramFolder programFolder(folder.path("cache/fm").toStdString());
    programFolder.makeWhereMissing();
    QVERIFY(!programFolder.isOpen());
    QVERIFY(!programFolder.isRefusedLink());
    QCOMPARE(programFolder.error(), ENOENT);
    QVERIFY(!QFileInfo::exists(folder.path("gone")));
}

void ProgramFolderTest::fileInItsPlaceStays() {
    WorkFolder folder;
    QVERIFY(QDir().mkpath(folder.path("cache")));
    folder.write("cache/fm", "a file\n");
    ProgramFolder programFolder(folder.path("cache/fm").toStdString());
    programFolder.makeWhereMissing();
    QVERIFY(!programFolder.isOpen());
    QVERIFY(!programFolder.isRefusedLink());
    QCOMPARE(programFolder.error(), ENOTDIR);
    // Reading the contents back shows that the file was neither replaced by a folder nor emptied.
    QCOMPARE(folder.read("cache/fm"), "a file\n");
}

FM_TEST(ProgramFolderTest);
#include "ProgramFolderTest.moc"
