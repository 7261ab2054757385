/*
 * Drives the loading, saving, comparing and clean-up of a file of nine preset numbers against real
 * files, and checks the message, the table and what is left on disk. Each test makes its own
 * WorkFolder and then names files relatively, as in "data.ctf", so the folder object has to exist
 * before such a name is used and outlive that use. Tests with many cases take their rows from a
 * matching `_data` slot. Whatever changes the user, the handle limit or the memory limit runs in a
 * child process, which sends its result back as text for the parent to compare.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>

#include "posix/ReplacementFile.h"
#include "presets/FileError.h"
#include "presets/PresetFile.h"
#include "tests/support/CauseOf.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestSupport.h"

using fm::PresetTable;
using fm::test::errorOf;
using fm::test::inChildProcess;
using fm::test::presetBytes;
using fm::test::WorkFolder;

namespace {

// Fills a table before a load so that slots the load did not write can be told from those it did.
// A file whose third line is bad leaves {1, 2, 7, 7, 7, 7, 7, 7, 7}.
constexpr PresetTable kUntouched{7, 7, 7, 7, 7, 7, 7, 7, 7};
constexpr PresetTable kOneToNine{1, 2, 3, 4, 5, 6, 7, 8, 9};

// The message the load raised, or "" when it succeeded.
QString loadInto(const QString& file, PresetTable& presets) {
    // The table is passed on by reference, so the slots filled before an error remain visible to
    // the caller.
    return errorOf([&] { fm::loadPresets(file.toStdString(), presets); });
}

QString saveFrom(const QString& file, const PresetTable& presets) {
    return errorOf([&] { fm::savePresets(file.toStdString(), presets); });
}

// Puts what a case needs at `path`.
using Setup = std::function<void(const QString& path)>;

// The returned function runs after the `_data` slot has ended, so `kind` is captured by value; a
// reference would dangle by then.
Setup hostile(const QString& kind) {
    return [kind](const QString& path) { fm::test::makeHostile(kind, path, {}); };
}

// The lambda has to return void, because a failing QVERIFY leaves it with a plain `return`.
Setup presetsOfMode(mode_t mode) {
    return [mode](const QString& path) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(presetBytes({1, 2, 3})) > 0);
        file.close();
        // The mode comes last, since a file of mode 0 or 0444 could not be opened for writing by
        // an ordinary user. chmod also sets the bits exactly, whatever the umask.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
    };
}

}  // namespace

// Lets a PresetTable be the type of a test column, as addColumn and QFETCH need. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(PresetTable)

class PresetFileTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots as tests, in this order. A slot ending in `_data` is not a
    // test itself: it runs before its namesake, which is then run once for each row.
    void load_data();
    void load();
    void saveWritesTheFileFormat();
    void saveThenLoadGivesTheSameTable();
    void saveFollowsLinksAndKeepsMode();
    void failures_data();
    void failures();
    void failuresKeepTheirCause_data();
    void failuresKeepTheirCause();
    void refusedAccess();
    void tooManyOpenFiles();
    void failedSaveKeepsTheOldFile();
    void hostileFiles_data();
    void hostileFiles();
    void holdsExactlyTheSavedText_data();
    void holdsExactlyTheSavedText();
    void staleSavesAreRemoved_data();
    void staleSavesAreRemoved();
};

// `expected` is the table after the load, also for rows that fail: slots before the bad line hold
// the new numbers, and that slot and the later ones keep their 7.
void PresetFileTest::load_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PresetTable>("expected");
    QTest::addColumn<QString>("error");
    const QString emptyLine = "'' is not a valid integer value";

    QTest::newRow("CR LF lines") << presetBytes({1, 2, 3, 4, 5, 6, 7, 8, 9}) << kOneToNine << "";
    QTest::newRow("LF lines") << QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n9\n") << kOneToNine << "";
    QTest::newRow("last line without line end")
        << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9") << kOneToNine << "";
    // "junk" is no number, so this row would fail if a tenth line were parsed.
    QTest::newRow("lines after the ninth are never read")
        << presetBytes({1, 2, 3, 4, 5, 6, 7, 8, 9}) + "junk\r\n"
        << kOneToNine << "";
    // The first line is "1\r2\r\n". With both CRs dropped it reads as 12, and the eight zeros fill
    // the other slots.
    QTest::newRow("lone CR is dropped") << QByteArray("1\r2\r\n0\n0\n0\n0\n0\n0\n0\n0\n")
                                        << PresetTable{12, 0, 0, 0, 0, 0, 0, 0, 0} << "";
    // Hex numbers may use all 32 bits, so $FFFFFFFF becomes -1, while decimal ones must fit a
    // signed int: 2147483648 is refused in the last row. A leading space is accepted here, a
    // trailing one is refused below.
    QTest::newRow("number forms")
        << QByteArray(" 42\n$FF\n0x1F\n007\n-5\n+6\n-2147483648\n2147483647\n$FFFFFFFF\n")
        << PresetTable{42, 255, 31, 7, -5, 6, int(-2147483648LL), 2147483647, -1} << "";
    // The eighth line is ended, so the missing ninth reads as an empty line and its slot stays 7.
    QTest::newRow("eight lines") << presetBytes({1, 2, 3, 4, 5, 6, 7, 8})
                                 << PresetTable{1, 2, 3, 4, 5, 6, 7, 8, 7} << emptyLine;
    QTest::newRow("empty file") << QByteArray() << kUntouched << emptyLine;
    // Here the seventh line has no line end, and the eighth reads as the single character 0x1A
    // instead of as empty. The same ending does no harm after the ninth line, as nothing more is
    // read then.
    QTest::newRow("missing lines after an unended one read as Ctrl-Z")
        << QByteArray("1\n2\n3\n4\n5\n6\n7") << PresetTable{1, 2, 3, 4, 5, 6, 7, 7, 7}
        << "'\x1a' is not a valid integer value";
    QTest::newRow("bad line keeps it and the later slots")
        << QByteArray("1\n2\nabc\n4\n5\n6\n7\n8\n9\n") << PresetTable{1, 2, 7, 7, 7, 7, 7, 7, 7}
        << "'abc' is not a valid integer value";
    QTest::newRow("trailing space")
        << QByteArray("42 \n") << kUntouched << "'42 ' is not a valid integer value";
    QTest::newRow("out of range") << QByteArray("2147483648\n") << kUntouched
                                  << "'2147483648' is not a valid integer value";
}

void PresetFileTest::load() {
    QFETCH(QByteArray, bytes);
    QFETCH(PresetTable, expected);
    QFETCH(QString, error);
    WorkFolder folder;
    folder.write("data.ctf", bytes);
    PresetTable presets = kUntouched;
    // The message is compared first, then the table, for failing rows as well, so a change in how
    // much a failed load fills in shows up here.
    QCOMPARE(loadInto("data.ctf", presets), error);
    QCOMPARE(presets, expected);
}

void PresetFileTest::saveWritesTheFileFormat() {
    WorkFolder folder;
    QCOMPARE(saveFrom("data.ctf", {5, 0, 0, 0, 0, 0, 0, 0, 200}), QString());
    const QByteArray expected = "5\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n200\r\n";
    // Eight lines of one digit take 3 bytes each and "200\r\n" takes 5, so 8 * 3 + 5 = 29.
    QCOMPARE(expected.size(), 29);
    QCOMPARE(folder.read("data.ctf"), expected);
    // Hidden entries are listed too, because a save's temporary file has a name with a leading
    // dot. Only the finished file may be left.
    QCOMPARE(
        QDir(folder.path(".")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"data.ctf"});
}

void PresetFileTest::saveThenLoadGivesTheSameTable() {
    WorkFolder folder;
    const PresetTable saved{0, 254, 255, -1, int(-2147483648LL), 2147483647, 7, 100, 1};
    // Gives the save an existing file to replace, one with other number forms, bare LF ends and
    // too few lines. Anything kept from it would spoil the comparison after the load.
    folder.write("data.ctf", "$FF\n007\n");
    QCOMPARE(saveFrom("data.ctf", saved), QString());
    PresetTable loaded{};
    QCOMPARE(loadInto("data.ctf", loaded), QString());
    QCOMPARE(loaded, saved);
}

// A save through a link has to change the file it points to and leave the link in place. Renaming
// a new file over data.ctf itself would turn the link into a plain file.
void PresetFileTest::saveFollowsLinksAndKeepsMode() {
    WorkFolder folder;
    QVERIFY(QDir(folder.path(".")).mkdir("real"));
    folder.write("real/presets", presetBytes({9, 9, 9, 9, 9, 9, 9, 9, 9}));
    // 0640 differs from the 0644 that a new file gets under the common umask of 022, so a mode
    // that was not carried over is noticed.
    QVERIFY(::chmod(folder.path("real/presets").toLocal8Bit(), 0640) == 0);
    QVERIFY(QFile::link("real/presets", folder.path("data.ctf")));

    QCOMPARE(saveFrom("data.ctf", kOneToNine), QString());

    QCOMPARE(QFileInfo(folder.path("data.ctf")).symLinkTarget(), folder.path("real/presets"));
    QCOMPARE(folder.read("real/presets"), presetBytes({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    struct stat status {};
    QVERIFY(::stat(folder.path("real/presets").toLocal8Bit(), &status) == 0);
    // The mask drops the file type bits that st_mode also holds and keeps the permission bits.
    QCOMPARE(status.st_mode & 07777, 0640u);
}

// A missing file and a missing folder give different messages, although the system reports ENOENT
// for both, as the rows of failuresKeepTheirCause show.
void PresetFileTest::failures_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("error");
    QTest::newRow("load of a missing file") << false << "data.ctf"
                                            << "File not found";
    QTest::newRow("load from a missing folder") << false << "nowhere/data.ctf"
                                                << "Invalid filename";
    QTest::newRow("save into a missing folder") << true << "nowhere/data.ctf"
                                                << "Invalid filename";
    QTest::newRow("load of a folder is refused as a file of no access") << false << "folder"
                                                                        << "File access denied";
    // 21 is the number of EISDIR on Linux.
    QTest::newRow("save over a folder") << true << "folder"
                                        << "I/O error 21";
}

void PresetFileTest::failures() {
    QFETCH(bool, save);
    QFETCH(QString, file);
    QFETCH(QString, error);
    WorkFolder folder;
    QVERIFY(QDir(folder.path(".")).mkdir("folder"));
    PresetTable presets = kUntouched;
    QCOMPARE(save ? saveFrom(file, presets) : loadInto(file, presets), error);
    // A load that fails before its first line must leave the whole table alone. The listing below
    // shows that a failed save left no temporary file and did not create "nowhere".
    QCOMPARE(presets, kUntouched);
    QCOMPARE(
        QDir(folder.path(".")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"folder"});
}

// `cause` is the name of the system error behind the failure, or "none" when no system call
// failed. It tells apart failures that share one message.
void PresetFileTest::failuresKeepTheirCause_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("asOrdinaryUser");
    QTest::addColumn<QString>("cause");
    // Leaves the path empty, for the rows about something missing.
    const Setup nothing = [](const QString&) {};
    QTest::newRow("load of a missing file, \"File not found\"")
        << nothing << "data.ctf" << false << false << "ENOENT";
    QTest::newRow("load from a missing folder, \"Invalid filename\"")
        << nothing << "nowhere/data.ctf" << false << false << "ENOENT";
    QTest::newRow("save over a folder, \"I/O error 21\"")
        << hostile("directory") << "data.ctf" << true << false << "EISDIR";
    QTest::newRow("load of a file of no access")
        << presetsOfMode(0) << "data.ctf" << false << true << "EACCES";
    QTest::newRow("save over a read-only file")
        << presetsOfMode(0444) << "data.ctf" << true << true << "EACCES";
    // Opening a socket by its path fails in the system with ENXIO. The FIFO in the next row is
    // turned down because of its type, so it has no system error to report, though the message is
    // the same.
    QTest::newRow("load of a socket, which cannot be opened: \"File access denied\"")
        << hostile("socket") << "data.ctf" << false << false << "ENXIO";
    QTest::newRow("load of a FIFO, refused for what it is: \"File access denied\"")
        << hostile("fifo") << "data.ctf" << false << false << "none";
}

// As an ordinary user where the file's mode is the cause, for modes mean nothing to root.
void PresetFileTest::failuresKeepTheirCause() {
    QFETCH(Setup, setup);
    QFETCH(QString, file);
    QFETCH(bool, save);
    QFETCH(bool, asOrdinaryUser);
    QFETCH(QString, cause);
    WorkFolder folder;
    // The ordinary user must be able to enter this folder and create files in it, so that only the
    // file's own mode can cause the refusal. In a writable folder a rename over a read-only file
    // would succeed, so EACCES shows that a save respects the mode of the file it replaces.
    QVERIFY(::chmod(folder.path(".").toLocal8Bit(), 0777) == 0);
    setup(folder.path(file));
    const std::string path = file.toStdString();
    const std::string report = fm::test::childReport(
        [save, &path] {
            return fm::test::causeOf([save, &path] {
                PresetTable presets{};
                if (save) {
                    fm::savePresets(path, presets);
                } else {
                    fm::loadPresets(path, presets);
                }
            });
        },
        asOrdinaryUser);
    QCOMPARE(QString::fromStdString(report), cause);
}

void PresetFileTest::refusedAccess() {
    WorkFolder folder;
    const QByteArray original = presetBytes({1, 2, 3, 4, 5, 6, 7, 8, 9});
    folder.write("data.ctf", original);
    // Opens the folder to the ordinary user the child runs as, which leaves the mode of data.ctf
    // as the only obstacle.
    QVERIFY(::chmod(folder.path(".").toLocal8Bit(), 0777) == 0);

    QVERIFY(::chmod(folder.path("data.ctf").toLocal8Bit(), 0444) == 0);
    const auto save = [] { fm::savePresets("data.ctf", kUntouched); };
    QCOMPARE(inChildProcess(save, true), "File access denied");
    // Compared while the mode is still 0444. Once it is 0, the test could not read the file
    // either, unless run by root.
    QCOMPARE(folder.read("data.ctf"), original);

    QVERIFY(::chmod(folder.path("data.ctf").toLocal8Bit(), 0) == 0);
    const auto load = [] {
        PresetTable presets{};
        fm::loadPresets("data.ctf", presets);
    };
    QCOMPARE(inChildProcess(load, true), "File access denied");
}

void PresetFileTest::tooManyOpenFiles() {
    WorkFolder folder;
    folder.write("data.ctf", presetBytes({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Wraps an operation so that the limit is lowered in the child, just before the operation
    // runs. It takes a plain function pointer, so the lambdas given to it cannot capture anything.
    const auto withNoHandleLeft = [](void (*operation)()) {
        return [operation] {
            // With a limit of 0 no new descriptor can be opened, while those already open go on
            // working. The hard limit falls too, and an ordinary process cannot raise that again,
            // so this must not run in the test process itself.
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_NOFILE, &none);
            operation();
        };
    };
    QCOMPARE(inChildProcess(withNoHandleLeft([] {
                 PresetTable presets{};
                 fm::loadPresets("data.ctf", presets);
             })),
             "Too many open files");
    QCOMPARE(inChildProcess(withNoHandleLeft([] { fm::savePresets("data.ctf", kUntouched); })),
             "Too many open files");
    // A save that could not open anything must not have emptied or shortened the old file.
    QCOMPARE(folder.read("data.ctf"), presetBytes({1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

void PresetFileTest::failedSaveKeepsTheOldFile() {
    // A folder that refuses new files lets the old file be written in place, but a save that
    // cannot keep the old file until the new one is complete does not go ahead.
    WorkFolder folder;
    QVERIFY(QDir(folder.path(".")).mkdir("locked"));
    const QByteArray original = presetBytes({1, 2, 3, 4, 5, 6, 7, 8, 9});
    folder.write("locked/data.ctf", original);
    QVERIFY(::chmod(folder.path(".").toLocal8Bit(), 0777) == 0);
    // The file itself is writable for everyone and only its folder refuses new entries, so the
    // refusal comes from the folder.
    QVERIFY(::chmod(folder.path("locked/data.ctf").toLocal8Bit(), 0666) == 0);
    // Has to follow the write above, as a folder of mode 0555 takes no new file from an ordinary
    // user.
    QVERIFY(::chmod(folder.path("locked").toLocal8Bit(), 0555) == 0);

    QCOMPARE(inChildProcess([] { fm::savePresets("locked/data.ctf", kUntouched); }, true),
             "File access denied");
    QCOMPARE(folder.read("locked/data.ctf"), original);
    QCOMPARE(QDir(folder.path("locked"))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"data.ctf"});
    // Deleting a file needs write permission on its folder, so this is given back before the test
    // ends.
    QVERIFY(::chmod(folder.path("locked").toLocal8Bit(), 0755) == 0);
}

void PresetFileTest::hostileFiles_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QString denied = "File access denied";
    // Builds the message for a line too long to quote whole: its first 64 characters, then an
    // ellipsis. Lines of up to 4096 bytes are quoted in full and 4097 is the first length to be
    // cut, as two rows below check.
    const auto cut = [](const QString& start) {
        return "'" + start + QString::fromUtf8("\u2026") + "' is not a valid integer value";
    };
    QTest::newRow("FIFO, which would wait for a writer") << "fifo" << QByteArray() << denied;
    QTest::newRow("socket") << "socket" << QByteArray() << denied;
    QTest::newRow("folder") << "directory" << QByteArray() << denied;
    QTest::newRow("link to /dev/zero, which never ends") << "zero" << QByteArray() << denied;
    // NUL bytes appear in messages as U+FFFD, so the quoted start is 64 of those.
    QTest::newRow("2 GB sparse file, one line of NUL bytes")
        << "sparse" << QByteArray() << cut(QString(64, QChar(0xfffd)));
    QTest::newRow("10 MB line") << "bytes" << QByteArray(10 << 20, '7') << cut(QString(64, '7'));
    QTest::newRow("a line of 4 KiB is read whole")
        << "bytes" << QByteArray(4096, '7') + "\r\n"
        << "'" + QString(4096, '7') + "' is not a valid integer value";
    QTest::newRow("a line of a byte more is cut") << "bytes" << QByteArray(4097, '7') + "\r\n"
                                                  << cut(QString(64, '7'));
    // The mark counts as part of the first line, so "10" is no longer a number. The message quotes
    // the mark too, though it may not be visible when printed.
    QTest::newRow("byte-order mark")
        << "bytes"
        << "\xef\xbb\xbf" + presetBytes({10, 20, 30, 40, 50, 60, 70, 80, 90})
        << QString::fromUtf8("'\ufeff10' is not a valid integer value");
    // All the CRs are dropped and there is no LF, so the nine numbers run together into one of 18
    // digits, far beyond an int.
    QTest::newRow("CR-only line ends, read as one line")
        << "bytes" << QByteArray("10\r20\r30\r40\r50\r60\r70\r80\r90\r")
        << "'102030405060708090' is not a valid integer value";
    // An octal escape takes at most three digits, so "\0002" is a NUL followed by the digit 2. The
    // length of 5 is given because QByteArray would otherwise stop at that NUL.
    QTest::newRow("NUL byte") << "bytes" << QByteArray("1\0002\r\n", 5)
                              << QString::fromUtf8("'1\ufffd2' is not a valid integer value");
}

void PresetFileTest::hostileFiles() {
    QFETCH(QString, setup);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    WorkFolder folder;
    fm::test::makeHostile(setup, folder.path("data.ctf"), bytes);
    // Recorded before the load, to show afterwards that a refused load has not changed or replaced
    // what was there.
    const QByteArray before = fm::test::whatIsAt(folder.path("data.ctf"));

    // It must finish at all, and within a bounded memory.
    const std::string report = fm::test::childReportWithCappedMemory([] {
        PresetTable presets{};
        // The entry is made as data.ctf, so the constant has to name that same file. A load that
        // succeeds reports "loaded", which is no row's expected text.
        fm::loadPresets(fm::kPresetFileName, presets);
        return std::string("loaded");
    });
    QCOMPARE(QString::fromStdString(report), error);
    QCOMPARE(fm::test::whatIsAt(folder.path("data.ctf")), before);
}

// Decides whether the first save keeps the old file as data.ctf~: only a file that a save would
// leave as it is may go without a copy.
void PresetFileTest::holdsExactlyTheSavedText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("holds");
    const QByteArray saved = presetBytes({1, 2, 3, 4, 5, 6, 7, 8, 9});
    QTest::newRow("the saved text") << saved << true;
    // This row and the next begin with the whole saved text, so comparing only as many bytes as
    // that text has would wrongly accept them.
    QTest::newRow("the saved text and a tenth line") << saved + "10\r\n" << false;
    QTest::newRow("the saved text and a byte") << saved + "\n" << false;
    // This file loads to the same table, yet a save would add the last CR LF, so it does not count
    // as the same.
    QTest::newRow("the saved text less its last line end") << saved.chopped(2) << false;
    // The length is equal and only the last digit differs, so comparing sizes is not enough.
    QTest::newRow("as long, another station") << presetBytes({1, 2, 3, 4, 5, 6, 7, 8, 0}) << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void PresetFileTest::holdsExactlyTheSavedText() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, holds);
    WorkFolder folder;
    folder.write("data.ctf", bytes);
    QCOMPARE(fm::holdsExactly("data.ctf", fm::presetFileText(kOneToNine)), holds);
}

// A leftover is removed only if all of this holds: the name is a dot, the saved file's name,
// another dot and exactly 16 lower-case hex digits; it is a plain file, not a link or folder; it
// belongs to the user; and it is old enough. Each row that is kept breaks one of these.
void PresetFileTest::staleSavesAreRemoved_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("hoursOld");
    QTest::addColumn<bool>("removed");
    const QString save = ".data.ctf.0123456789abcdef";
    QTest::newRow("a save's file, two hours old") << save << "file" << 2 << true;
    QTest::newRow("a save's file, a save of now") << save << "file" << 0 << false;
    QTest::newRow("a save's file, another user's") << save << "foreign" << 2 << false;
    QTest::newRow("a link by a save's name") << save << "link" << 2 << false;
    QTest::newRow("a folder by a save's name") << save << "folder" << 2 << false;
    QTest::newRow("one digit short") << ".data.ctf.0123456789abcde"
                                     << "file" << 2 << false;
    QTest::newRow("one digit over") << ".data.ctf.0123456789abcdef0"
                                    << "file" << 2 << false;
    QTest::newRow("upper-case digits") << ".data.ctf.0123456789ABCDEF"
                                       << "file" << 2 << false;
    QTest::newRow("a letter that is no digit") << ".data.ctf.0123456789abcdeg"
                                               << "file" << 2 << false;
    QTest::newRow("no leading dot") << "data.ctf.0123456789abcdef"
                                    << "file" << 2 << false;
    QTest::newRow("another file's save") << ".data.ctg.0123456789abcdef"
                                         << "file" << 2 << false;
    // This name belongs to a save of data.ctf~, so cleaning up for data.ctf leaves it alone.
    QTest::newRow("the copy's save") << ".data.ctf~.0123456789abcdef"
                                     << "file" << 2 << false;
}

void PresetFileTest::staleSavesAreRemoved() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(int, hoursOld);
    QFETCH(bool, removed);
    if (kind == "foreign" && ::geteuid() != 0) {
        FM_SKIP_FOR_MACHINE("giving a file to another user takes root");
    }
    WorkFolder folder;
    folder.write("data.ctf", presetBytes({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The target of the link case. It has to survive with its content, whichever row runs.
    folder.write("elsewhere", "kept\n");
    const QByteArray path = QFile::encodeName(folder.path(name));
    if (kind == "link") {
        QVERIFY(::symlink("elsewhere", path.constData()) == 0);
    } else if (kind == "folder") {
        QVERIFY(::mkdir(path.constData(), 0755) == 0);
    } else {
        folder.write(name, "1\r\n2\r\n");
    }
    if (kind == "foreign") {
        QVERIFY(::chown(path.constData(), 65534, 65534) == 0);
    }
    // Another 60 seconds are taken off, so 2 hours gives an age of 7260 seconds and 0 hours gives
    // 60. The age at which a file becomes stale must lie between the two.
    const timespec then{std::time(nullptr) - hoursOld * 3600 - 60, 0};
    const timespec times[2]{then, then};
    // Comes after the writing, which would set the time to now. The flag dates the link itself and
    // not its target.
    QVERIFY(::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
    // The target is made just as old, so a check that followed the link would find an old plain
    // file of the user's own and the link row would catch it.
    QVERIFY(::utimensat(AT_FDCWD, "elsewhere", times, 0) == 0);

    fm::removeStaleSaves("data.ctf");
    // exists() follows links and is false for one whose target is gone, so isSymLink() is asked as
    // well to see whether the entry itself is still there.
    QCOMPARE(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), !removed);
    QCOMPARE(folder.read("elsewhere"), "kept\n");
    QCOMPARE(folder.read("data.ctf"), presetBytes({1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

FM_TEST(PresetFileTest);
#include "PresetFileTest.moc"
