#include <fcntl.h>
#include <unistd.h>

#include <QTest>

#include <optional>

#include "port/LockedFile.h"
#include "posix/FileDescriptor.h"
#include "posix/LockHolder.h"
#include "tests/TestMain.h"
#include "tests/TestSupport.h"

using fm::test::childReport;
using fm::test::WorkFolder;

// Finding the panel that holds a port: the process whose lock, as the port backends take it,
// the kernel lists on that very file.
class LockHolderTest : public QObject {
    Q_OBJECT
private slots:
    void holder_data();
    void holder();
};

void LockHolderTest::holder_data() {
    QTest::addColumn<QString>("locked");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("held");
    QTest::newRow("the locked journal") << "port.journal"
                                        << "port.journal" << true;
    QTest::newRow("a journal nobody locked") << ""
                                             << "port.journal" << false;
    QTest::newRow("the unlocked file beside a locked one") << "other.journal"
                                                           << "port.journal" << false;
    QTest::newRow("a missing file") << "port.journal"
                                    << "missing.journal" << false;
}

void LockHolderTest::holder() {
    QFETCH(QString, locked);
    QFETCH(QString, asked);
    QFETCH(bool, held);
    WorkFolder folder;
    folder.write("port.journal", {});
    folder.write("other.journal", {});
    fm::FileDescriptor lock;
    if (!locked.isEmpty()) {
        lock = fm::openLocked(folder.path(locked).toStdString(), O_RDWR);
    }
    // Asked from another process, as the second panel asks: the answer is the holder, not the
    // one that asks.
    const std::string path = folder.path(asked).toStdString();
    const std::string answer = childReport([&path] {
        const std::optional<pid_t> holder = fm::lockHolder(path);
        return holder ? std::to_string(*holder) : std::string("none");
    });
    QCOMPARE(answer, held ? std::to_string(::getpid()) : std::string("none"));
}

FM_TEST(LockHolderTest, Core);
#include "LockHolderTest.moc"
