/*
 * Checks the path helpers of fm against std::filesystem and against the real file system. The
 * splitting and joining tests give the same text to both sides and compare the results, so the
 * library is the source of the expected values there. The link and folder tests work on disk in a
 * WorkFolder of their own and compare errno values, which the helpers hand back as a result or
 * through an argument. Tables in the _data functions supply the rows that the tests fetch by
 * column name.
 */
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "posix/PathText.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestSupport.h"

using fm::test::WorkFolder;

// The paths the program joins and splits, held to what std::filesystem, which these replaced,
// makes of them.
class PathTextTest final : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the _data function first, then the test of the same name once for each row that
    // it added.
    void splitsAsTheLibraryDoes_data();
    void splitsAsTheLibraryDoes();
    void joinsAsTheLibraryDoes_data();
    void joinsAsTheLibraryDoes();
    void folderOfANameAlone();
    void readsALinkOfAnyLength();
    void makesEveryMissingFolder();
    void refusesWhatStandsInTheWay_data();
    void refusesWhatStandsInTheWay();
};

void PathTextTest::splitsAsTheLibraryDoes_data() {
    QTest::addColumn<QString>("path");
    for (const char* path : {"", "a", "a/b", "/a", "/", "a/b/", "a//b", "/a/b/c", "./x", "../x",
                             "/home/listener/.local/state/fm/port.journal"}) {
        // Rows are named by their path, so the empty path needs a name of its own to be recognised
        // in a report.
        QTest::newRow(*path ? path : "empty") << path;
    }
}

void PathTextTest::splitsAsTheLibraryDoes() {
    QFETCH(QString, path);
    const std::string text = path.toStdString();
    const std::filesystem::path library(text);
    QCOMPARE(std::string(fm::parentFolder(text)), library.parent_path().string());
    QCOMPARE(std::string(fm::lastName(text)), library.filename().string());
    QCOMPARE(fm::isAbsolutePath(text), library.is_absolute());
}

void PathTextTest::joinsAsTheLibraryDoes_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("a name in a folder") << "a"
                                        << "x";
    QTest::newRow("a folder with its slash") << "a/"
                                             << "x";
    QTest::newRow("in the root") << "/"
                                 << "x";
    QTest::newRow("no folder") << ""
                               << "x";
    QTest::newRow("an absolute name") << "a"
                                      << "/x";
    QTest::newRow("a name of two parts") << "/home/listener/.config"
                                         << "fm/fm.conf";
}

void PathTextTest::joinsAsTheLibraryDoes() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    // The two awkward rows follow operator/: an absolute name replaces the folder, so "a" and "/x"
    // give "/x", and an empty folder adds no slash, so "" and "x" give "x".
    QCOMPARE(fm::joinedPath(folder.toStdString(), name.toStdString()),
             (std::filesystem::path(folder.toStdString()) / name.toStdString()).string());
}

void PathTextTest::folderOfANameAlone() {
    QCOMPARE(fm::folderOf("data.ctf"), ".");
    QCOMPARE(fm::folderOf("/data.ctf"), "/");
    QCOMPARE(fm::folderOf("state/fm/port.journal"), "state/fm");
}

// Longer than the first buffer the reading takes, and a name that is no link.
void PathTextTest::readsALinkOfAnyLength() {
    const WorkFolder folder;
    // The link's text is 1 + 1000 + 9 = 1010 characters. Its target need not exist, because
    // symlink() stores the text without looking it up.
    const std::string target = "/" + std::string(1000, 'a') + "/data.ctf";
    const std::string link = folder.path("link").toStdString();
    QCOMPARE(::symlink(target.c_str(), link.c_str()), 0);
    int error = 0;
    QCOMPARE(fm::linkText(link, error), target);
    QCOMPARE(error, 0);
    // A folder is there but is no link, so the text comes back empty and the error is what tells
    // this from a success.
    QCOMPARE(fm::linkText(folder.root().toStdString(), error), "");
    QCOMPARE(error, EINVAL);
}

void PathTextTest::makesEveryMissingFolder() {
    const WorkFolder folder;
    const std::string deep = folder.path("a/b/c").toStdString();
    QCOMPARE(fm::makeFolders(deep), 0);
    struct stat status {};
    QVERIFY(::stat(deep.c_str(), &status) == 0 && S_ISDIR(status.st_mode));
    // Made once, it is there: no failure.
    QCOMPARE(fm::makeFolders(deep), 0);
}

void PathTextTest::refusesWhatStandsInTheWay_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("a file in the folder's place") << "file";
    QTest::newRow("a file on the way") << "file/a";
}

void PathTextTest::refusesWhatStandsInTheWay() {
    QFETCH(QString, path);
    const WorkFolder folder;
    folder.write("file", "a file");
    // Both rows must end in ENOTDIR: a file that already has the wanted name does not count as a
    // folder made earlier.
    QCOMPARE(fm::makeFolders(folder.path(path).toStdString()), ENOTDIR);
}

FM_TEST(PathTextTest);

#include "PathTextTest.moc"
