#include <QTest>

#include "app/process/StandardError.h"
#include "app/process/StandardErrorNotices.h"
#include "panel/Panel.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestSupport.h"

using fm::test::errorOf;
using fm::test::presetBytes;
using fm::test::standardErrorOf;

// The program's own lines on standard error, and the full stop that its boxes add too.
class StandardErrorTest : public QObject {
    Q_OBJECT
private slots:
    void fullStopRule_data();
    void fullStopRule();
    void panelNoticeIsOneLine();
};

void StandardErrorTest::fullStopRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter gains one") << "File not found"
                                      << "File not found.";
    QTest::newRow("digit gains one") << "I/O error 28"
                                     << "I/O error 28.";
    QTest::newRow("full stop stays") << "Done."
                                     << "Done.";
    QTest::newRow("exclamation mark") << "Stop!"
                                      << "Stop!";
    QTest::newRow("closing parenthesis") << "in use (x)"
                                         << "in use (x)";
    QTest::newRow("quote") << "'' is not a valid integer value"
                           << "'' is not a valid integer value.";
    QTest::newRow("ends in a quote") << "value 'x'"
                                     << "value 'x'";
    QTest::newRow("slash, above the full stop") << "a/"
                                                << "a/.";
    QTest::newRow("empty stays empty") << ""
                                       << "";
}

void StandardErrorTest::fullStopRule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(fm::withFullStop(message), shown);
}

// A notice is written as the panel says it, with no full stop: it is no box's message.
void StandardErrorTest::panelNoticeIsOneLine() {
    const fm::test::WorkFolder folder;
    // A byte-order mark fails the load, so that the first save keeps the file and says so.
    folder.write("data.ctf", "\xef\xbb\xbf" + presetBytes({10, 20, 30, 40, 50, 60, 70, 80, 90}));
    fm::test::UnpluggedPort port;
    fm::Panel panel(port);
    const fm::StandardErrorNotices notices(panel);
    QVERIFY(!errorOf([&] { panel.startUp(); }).isEmpty());

    QCOMPARE(standardErrorOf([&] { panel.pressPreset(1); }),
             "FM: data.ctf could not be read at start-up; its old content is kept in data.ctf~\n");
}

FM_TEST(StandardErrorTest);
#include "StandardErrorTest.moc"
