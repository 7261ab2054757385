#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/journal/JournalInvariants.h"
#include "tests/fuzz/preset-file/PresetFileInvariants.h"
#include "tests/fuzz/settings-file/SettingsFileInvariants.h"
#include "tests/support/TestMain.h"

namespace {

// A row for each file of the corpus, named after it.
void addCorpusRows(const QString& folder) {
    QTest::addColumn<QString>("file");
    const QDir corpus(folder);
    for (const QString& name : corpus.entryList(QDir::Files, QDir::Name)) {
        QTest::newRow(qPrintable(name)) << corpus.filePath(name);
    }
}

// Runs the file through the fuzz target's own checks, as the fuzzer would.
void replay(const QString& file, fm::fuzz::Check check) {
    QFile in(file);
    QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(in.errorString()));
    const QByteArray bytes = in.readAll();
    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    try {
        check(bytes.toStdString(), folder.path().toStdString());
    } catch (const fm::fuzz::InvariantBroken& broken) {
        QFAIL(qPrintable(file + ": " + QString::fromUtf8(broken.what())));
    }
}

}  // namespace

// Every input of the fuzzers' corpora, among them those that once broke the loaders, keeps
// passing the fuzz targets' invariants in every test run, not only when someone fuzzes.
class FuzzCorpusTest : public QObject {
    Q_OBJECT
private slots:
    void corporaKeepTheInputsThatBrokeTheLoaders();
    void presetFile_data();
    void presetFile();
    void journal_data();
    void journal();
    void settingsFile_data();
    void settingsFile();
};

void FuzzCorpusTest::corporaKeepTheInputsThatBrokeTheLoaders() {
    QVERIFY(QFile::exists(FM_PRESET_FILE_CORPUS "/nul-bytes-in-fifth-line"));
    QVERIFY(QFile::exists(FM_JOURNAL_CORPUS "/nul-bytes-in-access"));
    QVERIFY(QFile::exists(FM_SETTINGS_FILE_CORPUS "/a-line-cut-at-a-semicolon-before-its-equals"));
    QVERIFY(QFile::exists(FM_SETTINGS_FILE_CORPUS "/byte-order-mark-before-a-header"));
    QVERIFY(QFile::exists(FM_SETTINGS_FILE_CORPUS "/latin-1"));
}

void FuzzCorpusTest::presetFile_data() {
    addCorpusRows(FM_PRESET_FILE_CORPUS);
}

void FuzzCorpusTest::presetFile() {
    QFETCH(QString, file);
    replay(file, fm::fuzz::checkPresetFile);
}

void FuzzCorpusTest::journal_data() {
    addCorpusRows(FM_JOURNAL_CORPUS);
}

void FuzzCorpusTest::journal() {
    QFETCH(QString, file);
    replay(file, fm::fuzz::checkJournal);
}

void FuzzCorpusTest::settingsFile_data() {
    addCorpusRows(FM_SETTINGS_FILE_CORPUS);
}

void FuzzCorpusTest::settingsFile() {
    QFETCH(QString, file);
    replay(file, fm::fuzz::checkSettingsFile);
}

FM_TEST(FuzzCorpusTest);
#include "FuzzCorpusTest.moc"
