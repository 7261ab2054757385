/*
 * Checks the file that a SimulatedBoard keeps as its journal: what a board reads back at start-up,
 * what it refuses, and what it appends afterwards. Each test works in a WorkFolder of its own,
 * puts a file or something worse at the journal's path, starts a board on it, and compares the
 * error message and the bytes left behind. Most tests are driven by tables, whose rows hold the
 * starting state and the exact outcome. Tests that need a second process, another user or a memory
 * limit run the board in a child and compare the text it reports. The order matters throughout:
 * the folder is prepared first, because the board's constructor already reads the journal and
 * takes the locks.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "port/PortError.h"
#include "port/simulated/SimulatedBoard.h"
#include "posix/LockHolder.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestSupport.h"

using fm::Register;
using fm::SimulatedBoard;
using fm::test::childReport;
using fm::test::errorOf;
using fm::test::presetBytes;
using fm::test::WorkFolder;

namespace {

// The whole refusal, compared word for word. Callers pass this process's number, since the first
// board lives in the test itself.
QString inUseBy(const QString& journal, qint64 process) {
    return "The port is in use by another panel (" + journal + ", process " +
           QString::number(process) + ")";
}

// The lines a board appends when its registers are read and then `data` is written.
QByteArray readsAndWrite(int data, int control) {
    // The reads come first because the tests read Data, then Control, and then write 9. For 5 and
    // 0 this gives "read 0x378 5", "read 0x37a 0" and "write 0x378 9", each with its line end.
    return QString("read 0x378 %1\nread 0x37a %2\nwrite 0x378 9\n")
        .arg(data)
        .arg(control)
        .toLatin1();
}

}  // namespace

class JournalTest : public QObject {
    Q_OBJECT
private slots:
    void tails_data();
    void tails();
    void corruptLinesAreRefused_data();
    void corruptLinesAreRefused();
    void blockSizeChangesNothing_data();
    void blockSizeChangesNothing();
    void lockOutlivesTheJournal_data();
    void lockOutlivesTheJournal();
    void failedAppendIsTheAccessError_data();
    void failedAppendIsTheAccessError();
    void hostileJournals_data();
    void hostileJournals();
    void plantedFilesAreLeftAlone_data();
    void plantedFilesAreLeftAlone();
    void otherNamesOfAHeldJournalAreBusy_data();
    void otherNamesOfAHeldJournalAreBusy();
    void tornTailGoesWithTheReplacedJournal();
    void startUpFarFromTheLastWritesTakesFewReads();
};

// `data` and `control` are what the registers must read after start-up, 0 where the journal holds
// no whole write of that register. `kept` is the part of the journal that must still stand before
// the lines the board appends.
void JournalTest::tails_data() {
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<int>("data");
    QTest::addColumn<int>("control");
    QTest::addColumn<QByteArray>("kept");
    QTest::newRow("torn write 0x37") << QByteArray("write 0x378 5\nwrite 0x37a 0\nwrite 0x37") << 5
                                     << 0 << QByteArray("write 0x378 5\nwrite 0x37a 0\n");
    // Without its line end, "write 0x378 2" may be the start of a 20 or a 200, so it counts for
    // nothing and Data stays 7 from the line before.
    QTest::newRow("torn after a whole last write")
        << QByteArray("write 0x37a 2\nwrite 0x378 7\nwrite 0x378 2") << 7 << 2
        << QByteArray("write 0x37a 2\nwrite 0x378 7\n");
    QTest::newRow("torn line of a few bytes")
        << QByteArray("write 0x378 7\nwr") << 7 << 0 << QByteArray("write 0x378 7\n");
    QTest::newRow("line cut short, once refused")
        << QByteArray("write 0x378 1\nwrite 0x3") << 1 << 0 << QByteArray("write 0x378 1\n");
    // The unended line has 15 bytes, the most a write of a three-digit value takes, so it can
    // still be a torn access. A longer one is refused, as corruptLinesAreRefused checks.
    QTest::newRow("torn line of the longest form")
        << QByteArray("write 0x378 3\nwrite 0x37a 255") << 3 << 0 << QByteArray("write 0x378 3\n");
    // The size must be given, as the array would otherwise end at the first NUL: 14 bytes of a
    // whole line and 5 NUL bytes make 19.
    QTest::newRow("torn line of NUL bytes, as a crash can leave")
        << QByteArray("write 0x378 3\n\0\0\0\0\0", 19) << 3 << 0 << QByteArray("write 0x378 3\n");
    QTest::newRow("empty file") << QByteArray() << 0 << 0 << QByteArray();
    // Nothing whole remains, so both registers read 0 and the next access starts the file afresh.
    QTest::newRow("only a torn line") << QByteArray("write 0x378 1") << 0 << 0 << QByteArray();
    QTest::newRow("whole last line")
        << QByteArray("write 0x378 3\nwrite 0x37a 2\nread 0x378 3\n") << 3 << 2
        << QByteArray("write 0x378 3\nwrite 0x37a 2\nread 0x378 3\n");
    QTest::newRow("the last write of each counts")
        << QByteArray("write 0x378 1\nwrite 0x37a 2\nwrite 0x378 3\nwrite 0x37a 0\n") << 3 << 0
        << QByteArray("write 0x378 1\nwrite 0x37a 2\nwrite 0x378 3\nwrite 0x37a 0\n");
    // The journal is searched from its end, and the search stops once both registers have a value.
    // "poke" lies before that point; were it reached, the board would refuse to start.
    QTest::newRow("lines before the last write of each are not read")
        << QByteArray("poke\nwrite 0x37a 0\nwrite 0x378 44\n") << 44 << 0
        << QByteArray("poke\nwrite 0x37a 0\nwrite 0x378 44\n");
}

void JournalTest::tails() {
    QFETCH(QByteArray, journal);
    QFETCH(int, data);
    QFETCH(int, control);
    QFETCH(QByteArray, kept);
    WorkFolder folder;
    folder.write("port.journal", journal);
    SimulatedBoard board(folder.journalPath().toStdString());
    // Start-up leaves the file as it is.
    QCOMPARE(folder.read("port.journal"), journal);
    // Reads are journalled too, so these two calls must keep the order that readsAndWrite()
    // expects.
    QCOMPARE(board.read(Register::Data), data);
    QCOMPARE(board.read(Register::Control), control);
    board.write(Register::Data, 9);
    // The torn tail must be gone by now: had it stayed, the first appended line would have run on
    // from it into one corrupt line.
    QCOMPARE(folder.read("port.journal"), kept + readsAndWrite(data, control));
}

void JournalTest::corruptLinesAreRefused_data() {
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<QString>("error");
    // The same bytes as the torn "write 0x37" in tails_data(), but for the line end: that makes
    // the line whole, so it is an error and not a tail to drop.
    QTest::newRow("corrupt whole last line")
        << QByteArray("write 0x378 5\nwrite 0x37a 0\nwrite 0x37\n") << "line 3: 'write 0x37'";
    QTest::newRow("CR LF line ends")
        << QByteArray("write 0x378 5\r\nwrite 0x37a 0\r\n") << "line 2: 'write 0x37a 0\\x0d'";
    // The torn "wri" is passed over, yet it must not hide the corrupt whole line before it.
    QTest::newRow("torn line after a corrupt one")
        << QByteArray("write 0x378 5\npoke\nwri") << "line 2: 'poke'";
    // At 27 bytes the unended line is longer than any access, so it cannot be one that was cut
    // short.
    QTest::newRow("no line end, longer than any access")
        << QByteArray("write 0x378 5\nwrite 0x378 5 write 0x378 5")
        << "line 2: 'write 0x378 5 write 0x378 5'";
    QTest::newRow("corrupt line after one register's last write")
        << QByteArray("write 0x37a 0\npoke 1\nwrite 0x378 5\n") << "line 2: 'poke 1'";
    // Of the 100 bytes the message quotes the first 64 and marks the cut with an ellipsis; the
    // next row pins the limit, where 64 bytes are quoted without one.
    QTest::newRow("long line quoted by its start")
        << QByteArray("write 0x378 5\n" + QByteArray(100, 'a') + "\n")
        << "line 2: '" + QString(64, 'a') + "…'";
    QTest::newRow("line of 64 bytes quoted whole")
        << QByteArray(QByteArray(64, 'a') + "\n") << "line 1: '" + QString(64, 'a') + "'";
}

void JournalTest::corruptLinesAreRefused() {
    QFETCH(QByteArray, journal);
    QFETCH(QString, error);
    WorkFolder folder;
    folder.write("port.journal", journal);
    // The constructor itself must throw; a board that started would leave errorOf() without this
    // message.
    QCOMPARE(errorOf([&] { SimulatedBoard board(folder.journalPath().toStdString()); }),
             folder.journalPath() + ", " + error + " is not a register access");
    // A refused journal keeps every byte, so that whoever mends it finds it as it was.
    QCOMPARE(folder.read("port.journal"), journal);
}

void JournalTest::blockSizeChangesNothing_data() {
    QTest::addColumn<int>("block");
    // Small blocks split lines in many places; 13 to 17 lie around the length of a whole line, 14
    // bytes for "write 0x378 1" with its end and 16 for "write 0x378 200"; 65536 takes either
    // journal in one block.
    for (const int block : {1, 2, 3, 7, 13, 14, 15, 16, 17, 64, 65536}) {
        QTest::addRow("%d bytes", block) << block;
    }
}

void JournalTest::blockSizeChangesNothing() {
    QFETCH(int, block);
    // Reads lie between and after the writes, Data is written twice, so that 200 must win over 1,
    // and the tail is torn.
    const QByteArray accepted =
        "write 0x378 1\nwrite 0x37a 2\nread 0x378 1\nwrite 0x378 200\nread 0x37a 2\n"
        "read 0x378 200\nwrite 0x37";
    const QByteArray refused = "write 0x378 1\nwrite 0x37a 2\n" + QByteArray(100, 'z') +
                               "\nread 0x378 1\nwrite 0x378 200\n";
    WorkFolder folder;
    folder.write("port.journal", refused);
    QCOMPARE(
        errorOf([&] { SimulatedBoard board(folder.journalPath().toStdString(), block); }),
        folder.journalPath() + ", line 3: '" + QString(64, 'z') + "…' is not a register access");

    // The refused board must have let go of its locks, or the next one on the same path would find
    // the port in use.
    folder.write("port.journal", accepted);
    SimulatedBoard board(folder.journalPath().toStdString(), block);
    QCOMPARE(board.read(Register::Data), 200);
    QCOMPARE(board.read(Register::Control), 2);
    board.write(Register::Data, 9);
    // Everything up to and including the last line end stays: 85 of the 95 bytes, without the torn
    // "write 0x37".
    QCOMPARE(folder.read("port.journal"),
             accepted.left(accepted.lastIndexOf('\n') + 1) + readsAndWrite(200, 2));
}

void JournalTest::lockOutlivesTheJournal_data() {
    QTest::addColumn<bool>("replaced");
    QTest::newRow("journal removed") << false;
    QTest::newRow("journal replaced") << true;
}

void JournalTest::lockOutlivesTheJournal() {
    QFETCH(bool, replaced);
    WorkFolder folder;
    const QString journal = folder.journalPath();
    SimulatedBoard first(journal.toStdString());
    first.write(Register::Control, 0);
    // The lock file beside the journal stays in place, and the first board still holds it, so the
    // port must count as in use whatever happens to the journal.
    QVERIFY(QFile::remove(journal));
    const QByteArray replacement = "write 0x378 77\n";
    if (replaced) {
        folder.write("port.journal", replacement);
    }

    // Asked from another process, so that the number in the message can be told from the asker's
    // own. The report is the error's message when the board refuses to start.
    const std::string second = childReport([&] {
        SimulatedBoard board(journal.toStdString());
        return std::string("a second panel started");
    });
    QCOMPARE(QString::fromStdString(second), inUseBy(journal, QCoreApplication::applicationPid()));
    // The refused panel must neither create the missing journal nor touch the new one.
    QCOMPARE(folder.read("port.journal"), replaced ? replacement : "<missing>");

    // The first panel's writes follow the path, its switch-off included.
    const QString switchOff = errorOf([&] { first.write(Register::Control, 2); });
    // errorOf() gives an empty string when nothing is thrown. The replacement gets the write after
    // its own line; a removed journal is not made anew by an append, so the write fails and the
    // path stays empty.
    if (replaced) {
        QCOMPARE(switchOff, "");
        QCOMPARE(folder.read("port.journal"), replacement + "write 0x37a 2\n");
    } else {
        QCOMPARE(switchOff, journal + ": No such file or directory");
        QCOMPARE(folder.read("port.journal"), "<missing>");
    }
}

void JournalTest::failedAppendIsTheAccessError_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    QTest::newRow("removed") << "remove"
                             << "No such file or directory";
    QTest::newRow("made read-only") << "read-only"
                                    << "Permission denied";
    QTest::newRow("replaced by a directory") << "directory"
                                             << "Is a directory";
    // Opening a FIFO for writing without waiting fails with this error while nobody reads from it;
    // an open that waited would hang the panel.
    QTest::newRow("replaced by a FIFO") << "fifo"
                                        << "No such device or address";
}

void JournalTest::failedAppendIsTheAccessError() {
    QFETCH(QString, fault);
    QFETCH(QString, error);
    WorkFolder folder;
    // The ordinary user that file modes bind must reach the folder.
    QVERIFY(::chmod(QFile::encodeName(folder.root()).constData(), 0777) == 0);
    const QByteArray journal = QFile::encodeName(folder.journalPath());
    const QByteArray aside = journal + ".aside";
    // The final argument has the child run as an ordinary user: root could write to a journal of
    // mode 0444, and the read-only row would see no error.
    const QString report = QString::fromStdString(childReport(
        [&] {
            SimulatedBoard board(journal.toStdString());
            board.write(Register::Data, 1);
            // Every fault but "read-only" moves the journal aside, which keeps its first line for
            // the repair. For "remove" that is all; the other two then put something else under
            // the name.
            if (fault == "read-only") {
                ::chmod(journal.constData(), 0444);
            } else {
                ::rename(journal.constData(), aside.constData());
            }
            if (fault == "directory") {
                ::mkdir(journal.constData(), 0755);
            } else if (fault == "fifo") {
                ::mkfifo(journal.constData(), 0644);
            }
            const QString failed = errorOf([&] { board.write(Register::Data, 2); });
            // Put right, the journal takes the next access.
            if (fault == "read-only") {
                ::chmod(journal.constData(), 0644);
            } else {
                ::remove(journal.constData());
                ::rename(aside.constData(), journal.constData());
            }
            board.write(Register::Data, 3);
            return failed.toStdString();
        },
        true));
    QCOMPARE(report, folder.journalPath() + ": " + error);
    // The failed write of 2 must leave no trace, neither in part nor made up for later: only 1 and
    // 3 are there.
    QCOMPARE(folder.read("port.journal"), "write 0x378 1\nwrite 0x378 3\n");
}

void JournalTest::hostileJournals_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("after");
    // The rows pass "%1" for the first place, which puts the marker back, so that
    // hostileJournals() can fill in the path once the folder exists. This arg() with several
    // strings replaces them all in one pass, so the marker is not filled by the next argument.
    const QString notAnAccess = "%1, line %2: '%3' is not a register access";
    const QByteArray longLine = "write 0x378 5\n" + QByteArray(10 << 20, 'x');
    QTest::newRow("FIFO") << "fifo"
                          << "port.journal" << QByteArray() << "%1: not a regular file"
                          << QByteArray("<FIFO>");
    // A socket cannot be opened as a file, so the error is the system's own; the FIFO above does
    // open and is refused for its type.
    QTest::newRow("socket") << "socket"
                            << "port.journal" << QByteArray() << "%1: No such device or address"
                            << QByteArray("<socket>");
    QTest::newRow("directory") << "directory"
                               << "port.journal" << QByteArray() << "%1: Is a directory"
                               << QByteArray("<directory>");
    QTest::newRow("link to /dev/zero") << "zero"
                                       << "port.journal" << QByteArray() << "%1: not a regular file"
                                       << QByteArray("<link to /dev/zero>");
    // The hole reads as NUL bytes without a line end, so the file is one line, far too long for a
    // torn access. Each of the 64 quoted bytes takes four characters as an escape.
    QTest::newRow("2 GB sparse file")
        << "sparse"
        << "port.journal" << QByteArray()
        << notAnAccess.arg("%1", "1", QString("\\x00").repeated(64) + "…")
        << QByteArray("<2147483648 bytes, all a hole>");
    QTest::newRow("10 MB line") << "bytes"
                                << "port.journal" << longLine + "\n"
                                << notAnAccess.arg("%1", "2", QString(64, 'x') + "…")
                                << fm::test::describeLarge(longLine + "\n");
    QTest::newRow("10 MB line without a line end")
        << "bytes"
        << "port.journal" << longLine << notAnAccess.arg("%1", "2", QString(64, 'x') + "…")
        << fm::test::describeLarge(longLine);
    // The line end makes the difference from the torn NUL bytes in tails_data(): here the three
    // NULs are a whole line, and so corrupt.
    QTest::newRow("NUL bytes in a whole line")
        << "bytes"
        << "port.journal" << QByteArray("write 0x378 5\n\0\0\0\n", 18)
        << notAnAccess.arg("%1", "2", "\\x00\\x00\\x00")
        << QByteArray("write 0x378 5\n\0\0\0\n", 18);
    // The lock file comes before the journal: when it is refused, no journal may have been
    // created.
    QTest::newRow("lock file is a FIFO")
        << "fifo"
        << "port.journal.lock" << QByteArray() << "%1.lock: not a regular file"
        << QByteArray("<missing>");
}

void JournalTest::hostileJournals() {
    QFETCH(QString, setup);
    QFETCH(QString, at);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFETCH(QByteArray, after);
    WorkFolder folder;
    fm::test::makeHostile(setup, folder.path(at), bytes);
    const std::string journal = folder.journalPath().toStdString();
    // The cap turns reading a whole huge file or line into memory into a failure: the board must
    // reach its refusal with a bounded amount.
    const std::string report = fm::test::childReportWithCappedMemory([&] {
        SimulatedBoard board(journal);
        return std::string("the board started");
    });
    QCOMPARE(QString::fromStdString(report), error.arg(folder.journalPath()));
    // Looks at the journal's own path even in the row whose trap is the lock file.
    QCOMPARE(fm::test::whatIsAt(folder.journalPath()), after);
}

namespace {

const QByteArray kUsersFile = "alias ll='ls -l'\n";

// Puts at `path` what another user, or a mistake, may leave there: a symbolic link to a file
// of the user's ("link"), one to a missing file ("dangling"), or another user's file
// ("foreign").
void plant(const QString& kind, const WorkFolder& folder, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (kind == "foreign") {
        // The form of a real lock file, a number padded to ten places and a line end, so that its
        // owner is what must get it refused.
        folder.write(QFileInfo(path).fileName(), "4242      \n");
        QVERIFY(::chown(name.constData(), 65534, 65534) == 0);
        return;
    }
    // Written for a dangling link too, which is why "bashrc" is among the expected entries of both
    // kinds of link.
    folder.write("bashrc", kUsersFile);
    const QString target = folder.path(kind == "link" ? "bashrc" : "missing");
    QVERIFY(::symlink(QFile::encodeName(target).constData(), name.constData()) == 0);
}

// QDir::System is needed to list dangling links, which are left out otherwise. The names come
// sorted, so the lists in the table are in that order.
QStringList entriesOf(const WorkFolder& folder) {
    return QDir(folder.root())
        .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

void JournalTest::plantedFilesAreLeftAlone_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("entries");
    const QString notOwn = "; the lock file must be a regular file of your own";
    QTest::newRow("lock file linked to a file of the user's")
        << "link"
        << "port.journal.lock"
        << "%1.lock: a symbolic link" + notOwn << QStringList{"bashrc", "port.journal.lock"};
    QTest::newRow("lock file linked to a missing file")
        << "dangling"
        << "port.journal.lock"
        << "%1.lock: a symbolic link" + notOwn << QStringList{"bashrc", "port.journal.lock"};
    QTest::newRow("lock file of another user")
        << "foreign"
        << "port.journal.lock"
        << "%1.lock: another user's file" + notOwn << QStringList{"port.journal.lock"};
    // Here the lock file is already taken when the journal is refused, so it is among the entries.
    // An entry "missing" would show that the board had created a file through the link.
    QTest::newRow("journal linked to a missing file")
        << "dangling"
        << "port.journal"
        << "%1: a symbolic link to a missing file"
        << QStringList{"bashrc", "port.journal", "port.journal.lock"};
}

void JournalTest::plantedFilesAreLeftAlone() {
    QFETCH(QString, kind);
    QFETCH(QString, at);
    QFETCH(QString, error);
    QFETCH(QStringList, entries);
    if (kind == "foreign" && ::geteuid() != 0) {
        FM_SKIP_FOR_MACHINE("giving a file to another user takes root");
    }
    WorkFolder folder;
    plant(kind, folder, folder.path(at));
    // Noted before the board starts, both for what stands at the name itself and for the bytes
    // reached through it, so that replacing a link and writing through it would each show.
    const QByteArray planted = fm::test::whatIsAt(folder.path(at));
    const QByteArray plantedBytes = fm::test::fileBytes(folder.path(at));
    QCOMPARE(errorOf([&] { SimulatedBoard board(folder.journalPath().toStdString()); }),
             error.arg(folder.journalPath()));
    QCOMPARE(fm::test::whatIsAt(folder.path(at)), planted);
    QCOMPARE(fm::test::fileBytes(folder.path(at)), plantedBytes);
    QCOMPARE(entriesOf(folder), entries);
    if (kind != "foreign") {
        QCOMPARE(folder.read("bashrc"), kUsersFile);
    }
}

void JournalTest::otherNamesOfAHeldJournalAreBusy_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("firstBy");
    QTest::addColumn<QString>("secondBy");
    QTest::newRow("by a symbolic link beside it") << "symbolic"
                                                  << "port.journal"
                                                  << "other.journal";
    QTest::newRow("by a hard link in another folder") << "hard"
                                                      << "port.journal"
                                                      << "elsewhere/port.journal";
    QTest::newRow("held by a symbolic link, by its own name") << "symbolic"
                                                              << "other.journal"
                                                              << "port.journal";
}

void JournalTest::otherNamesOfAHeldJournalAreBusy() {
    QFETCH(QString, link);
    QFETCH(QString, firstBy);
    QFETCH(QString, secondBy);
    WorkFolder folder;
    QVERIFY(QDir(folder.root()).mkpath("elsewhere"));
    folder.write("port.journal", "write 0x378 5\n");
    const QByteArray journal = QFile::encodeName(folder.journalPath());
    // The real file is port.journal in every row, so the link gets whichever of the two names is
    // the other one.
    const QByteArray other =
        QFile::encodeName(folder.path(firstBy == "port.journal" ? secondBy : firstBy));
    QVERIFY((link == "symbolic" ? ::symlink(journal.constData(), other.constData())
                                : ::link(journal.constData(), other.constData())) == 0);
    // By the hard link, the second name has another lock file beside it, in another folder, so it
    // takes a lock on the journal itself to show that the port is held.
    SimulatedBoard first(folder.path(firstBy).toStdString());
    const std::string second = folder.path(secondBy).toStdString();
    QString busyPath;
    const QString message = errorOf([&] {
        try {
            SimulatedBoard board(second);
        } catch (const fm::PortBusy& busy) {
            // errorOf() keeps only the message, so the path is taken from the exception on its way
            // and the exception thrown on.
            busyPath = QString::fromStdString(busy.path());
            throw;
        }
    });
    // The message names the path that the second board was given, not the one the first holds it
    // by.
    QCOMPARE(message, inUseBy(folder.path(secondBy), QCoreApplication::applicationPid()));
    // The path by which the second panel finds the first, to bring it to the front.
    QCOMPARE(fm::lockHolder(busyPath.toStdString()), std::optional<pid_t>(::getpid()));
    QCOMPARE(folder.read("port.journal"), "write 0x378 5\n");
}

void JournalTest::tornTailGoesWithTheReplacedJournal() {
    WorkFolder folder;
    // Of one length, so that only which file the journal is tells that the torn tail has gone.
    const QByteArray torn = "write 0x378 5\nwrite 0x37a 0\nwr";
    const QByteArray replacement = "write 0x378 200\nwrite 0x37a 2\n";
    QCOMPARE(replacement.size(), torn.size());
    folder.write("port.journal", torn);
    // The board meets a torn tail at byte 28 here. Cut at 28 as well, the replacement would lose
    // the end of its own last line and keep "write 0x37a " with no value.
    SimulatedBoard board(folder.journalPath().toStdString());
    // Before the first access, replaced as a copy or an editor replaces a file: a new one
    // renamed over it.
    folder.write("port.journal.new", replacement);
    QVERIFY(::rename(QFile::encodeName(folder.path("port.journal.new")).constData(),
                     QFile::encodeName(folder.journalPath()).constData()) == 0);
    board.write(Register::Data, 9);
    QCOMPARE(folder.read("port.journal"), replacement + "write 0x378 9\n");
}

namespace {

// The read calls this thread has made so far, as the kernel counts them.
qint64 readCallsSoFar() {
    // A count of the thread's own, so that reads made by other threads do not blur the difference.
    // The result is -1 where the file or its "syscr" line is missing.
    QFile io("/proc/thread-self/io");
    if (!io.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("syscr: ")) {
            return line.mid(7).toLongLong();
        }
    }
    return -1;
}

}  // namespace

void JournalTest::startUpFarFromTheLastWritesTakesFewReads() {
    WorkFolder folder;
    // The last writes lie 8 MiB back.
    const QByteArray sinceTheWrites = QByteArray("read 0x378 5\n").repeated((8 << 20) / 13);
    folder.write("port.journal", "write 0x378 5\nwrite 0x37a 0\n" + sinceTheWrites);
    const qint64 before = readCallsSoFar();
    SimulatedBoard board(folder.journalPath().toStdString());
    // Taken before the registers are read, so that the difference covers the start-up alone, along
    // with the reading of the counter.
    const qint64 reads = readCallsSoFar() - before;
    QVERIFY2(before >= 0, "the kernel does not count this thread's reads");
    QCOMPARE(board.read(Register::Data), 5);
    // Blocks that grow to the largest size soon: all told, no more than twice the reads that
    // blocks of that size would take, the few that the lock file and the count take included.
    const qint64 fewReads = 2 * (sinceTheWrites.size() / fm::BackwardReader::kLargestBlock + 1);
    QVERIFY2(reads <= fewReads, qPrintable(QString("%1 reads for %2 bytes back; at most %3")
                                               .arg(reads)
                                               .arg(sinceTheWrites.size())
                                               .arg(fewReads)));
}

FM_TEST(JournalTest);
#include "JournalTest.moc"
