#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cmath>
#include <optional>

#include "app/window/ScaleLook.h"
#include "app/window/TForm1.h"
#include "app/window/TrackBar.h"
#include "panel/Panel.h"
#include "port/simulated/SimulatedBoard.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestSupport.h"
#include "tests/window/WindowSupport.h"

using fm::test::presetBytes;
using fm::test::require;
using fm::test::ScopedEnvironment;
using fm::test::WorkFolder;

namespace {

constexpr int kScaleWidth = 502;

// Sees a widget painted. Installed after the window's own filter, it sees each event first.
class FirstPaint final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        seen = seen || event->type() == QEvent::Paint;
        return false;
    }

    bool seen = false;
};

// The panel's window on the simulated board, made but not yet shown: the scale looks as it will
// in the first frame.
struct UnshownWindow {
    UnshownWindow() : board(seeded(folder)), panel(board), form(panel) {}

    static std::string seeded(const WorkFolder& folder) {
        folder.write("data.ctf", presetBytes({10, 20, 30, 40, 50, 60, 70, 80, 90}));
        folder.seedJournal({"write 0x378 128"});
        return folder.journalPath().toStdString();
    }

    int stretch() const { return form.Label3->font().stretch(); }

    // Shows the window until the scale has been painted, and runs what the window queued then.
    void showFirstFrame() {
        FirstPaint paint;
        form.Label3->installEventFilter(&paint);
        form.show();
        require(QTest::qWaitFor([&] { return paint.seen; }), "the scale was never painted");
        form.Label3->removeEventFilter(&paint);
        QCoreApplication::sendPostedEvents();
    }

    WorkFolder folder;
    fm::SimulatedBoard board;
    fm::Panel panel;
    TForm1 form;
};

// What the cache keeps beside the stretch: the window's font, its size, the width to fit, the
// scale's width unstretched and its text.
QByteArray cacheKey(const TForm1& form, const QString& family) {
    const QString text = form.Label3->text();
    const int designedWidth = QFontMetrics(form.font()).horizontalAdvance(text);
    return QStringList{family, QString::number(form.font().pixelSize()),
                       QString::number(kScaleWidth), QString::number(designedWidth), text}
        .join('\t')
        .toUtf8();
}

int scaleWidthAt(const TForm1& form, int stretch) {
    QFont font = form.font();
    font.setStretch(stretch);
    return QFontMetrics(font).horizontalAdvance(form.Label3->text());
}

enum class Planted { Bytes, Fifo, Link, Folder };

constexpr char kDesigned[] =
    "    99 MHz   100 MHz  101 MHz  102 MHz   103 MHz  104 MHz   105 MHz  106 MHz  107 MHz   "
    "108 MHz";

// A mark of the painted scale, "103 MHz", and where its glyphs' centre stands in the window.
struct PaintedMark {
    double mhz;
    double centre;
};

// The marks that the scale's label draws, and the centre of each, from the glyphs' advances in
// the font it draws with.
QList<PaintedMark> paintedMarks(const QLabel& label) {
    const QString text = label.text();
    const QFontMetricsF metrics(label.font());
    QList<PaintedMark> marks;
    static const QRegularExpression mark("(\\d+) MHz");
    for (auto match = mark.globalMatch(text); match.hasNext();) {
        const auto found = match.next();
        const double left = metrics.horizontalAdvance(text.left(found.capturedStart()));
        marks.append({found.captured(1).toDouble(),
                      label.x() + left + metrics.horizontalAdvance(found.captured()) / 2});
    }
    return marks;
}

}  // namespace

Q_DECLARE_METATYPE(fm::FrequencyScale)

// The scale's stretch, the widest at which it fits under the slider: searched for where the cache
// keeps none for this font, taken from the cache where it still fits and confirmed once the
// window has been painted, and kept in the cache whatever stood there.
class ScaleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keptStretch_data();
    void keptStretch();
    void cacheFolderLink_data();
    void cacheFolderLink();
    void textThatFitsIsUnstretched_data();
    void textThatFitsIsUnstretched();
    void designedScaleWithoutCalibration_data();
    void designedScaleWithoutCalibration();
    void paintedScaleFollowsTheCalibration_data();
    void paintedScaleFollowsTheCalibration();

private:
    QString cacheFile() const { return cache_->path() + "/fm/scale"; }
    QByteArray cacheBytes() const;
    void plant(Planted planted, const QByteArray& bytes) const;

    // The stretch that the search finds for the fonts of this machine.
    int searched_ = 0;
    QByteArray key_;
    std::optional<QTemporaryDir> cache_;
    std::optional<ScopedEnvironment> cacheHome_;
};

QByteArray ScaleTest::cacheBytes() const {
    QFile file(cacheFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ScaleTest::plant(Planted planted, const QByteArray& bytes) const {
    require(QDir().mkpath(cache_->path() + "/fm"), "no cache folder");
    const QString elsewhere = cache_->path() + "/elsewhere";
    switch (planted) {
        case Planted::Bytes: {
            QFile file(cacheFile());
            require(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(),
                    "the cache was not planted");
            break;
        }
        case Planted::Fifo:
            require(::mkfifo(cacheFile().toLocal8Bit().constData(), 0600) == 0, "no FIFO");
            break;
        case Planted::Link: {
            QFile target(elsewhere);
            require(target.open(QIODevice::WriteOnly) && target.write(bytes) == bytes.size(),
                    "the link's target was not written");
            require(QFile::link(elsewhere, cacheFile()), "no link");
            break;
        }
        case Planted::Folder:
            require(QDir().mkpath(cacheFile() + "/inside"), "no folder");
            break;
    }
}

void ScaleTest::initTestCase() {
    init();
    UnshownWindow window;
    searched_ = window.stretch();
    QVERIFY2(scaleWidthAt(window.form, searched_) <= kScaleWidth, "the scale is too wide");
    if (searched_ < 100) {
        QVERIFY2(scaleWidthAt(window.form, searched_ + 1) > kScaleWidth,
                 "a wider stretch would fit");
    }
    key_ = cacheKey(window.form, window.form.font().family());
    // Nothing is written before the first frame, which the write would hold up.
    QVERIFY(!QFileInfo::exists(cacheFile()));
    window.showFirstFrame();
    QCOMPARE(cacheBytes(), key_ + '\t' + QByteArray::number(searched_) + '\n');
    cleanup();
}

void ScaleTest::init() {
    cache_.emplace();
    cacheHome_.emplace("XDG_CACHE_HOME", cache_->path().toLocal8Bit());
}

void ScaleTest::cleanup() {
    cacheHome_.reset();
    cache_.reset();
}

void ScaleTest::keptStretch_data() {
    QTest::addColumn<Planted>("planted");
    // "KEY" stands for this machine's key, "STRETCH" for `keptOffset` from the searched stretch.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("keptOffset");
    // From the searched stretch, in the first frame.
    QTest::addColumn<int>("firstOffset");

    QTest::newRow("the searched stretch")
        << Planted::Bytes << QByteArray("KEY\tSTRETCH\n") << 0 << 0;
    // Another condensed face installed since, say: the first frame is narrower, the next right.
    QTest::newRow("a narrower one") << Planted::Bytes << QByteArray("KEY\tSTRETCH\n") << -3 << -3;
    QTest::newRow("one too wide now") << Planted::Bytes << QByteArray("KEY\tSTRETCH\n") << 1 << 0;
    QTest::newRow("for another font")
        << Planted::Bytes << QByteArray("Other Sans\t11\t502\t563\tSTRETCH\n") << -3 << 0;
    QTest::newRow("no line end") << Planted::Bytes << QByteArray("KEY\tSTRETCH") << -3 << 0;
    QTest::newRow("out of range") << Planted::Bytes << QByteArray("KEY\t49\n") << 0 << 0;
    QTest::newRow("no number") << Planted::Bytes << QByteArray("KEY\tabc\n") << 0 << 0;
    QTest::newRow("empty") << Planted::Bytes << QByteArray() << 0 << 0;
    QTest::newRow("larger than a cache")
        << Planted::Bytes << QByteArray(2000, 'x') + "\nKEY\tSTRETCH\n"
        << -3 << 0;
    QTest::newRow("a FIFO, which no start waits on") << Planted::Fifo << QByteArray() << 0 << 0;
    QTest::newRow("a link, never followed")
        << Planted::Link << QByteArray("KEY\tSTRETCH\n") << -3 << 0;
    QTest::newRow("a folder, which stays") << Planted::Folder << QByteArray() << 0 << 0;
}

void ScaleTest::keptStretch() {
    QFETCH(Planted, planted);
    QFETCH(QByteArray, bytes);
    QFETCH(int, keptOffset);
    QFETCH(int, firstOffset);
    // One stretch up is too wide, as the search found; kept stretches lie between 50 and 100.
    if (searched_ + keptOffset < 50 || searched_ + keptOffset > 100) {
        QSKIP("the fonts here leave no such stretch to keep");
    }
    const QByteArray plantedBytes =
        QByteArray(bytes)
            .replace("KEY", key_)
            .replace("STRETCH", QByteArray::number(searched_ + keptOffset));
    plant(planted, plantedBytes);

    UnshownWindow window;
    QCOMPARE(window.stretch(), searched_ + firstOffset);
    window.showFirstFrame();
    QCOMPARE(window.stretch(), searched_);
    QVERIFY(window.form.Label3->width() <= kScaleWidth);

    if (planted == Planted::Folder) {
        QVERIFY(QFileInfo(cacheFile()).isDir());
        return;
    }
    QCOMPARE(cacheBytes(), key_ + '\t' + QByteArray::number(searched_) + '\n');
    QVERIFY(QFileInfo(cacheFile()).isFile() && !QFileInfo(cacheFile()).isSymLink());
    if (planted == Planted::Link) {
        QFile target(cache_->path() + "/elsewhere");
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), plantedBytes);
    }
}

void ScaleTest::cacheFolderLink_data() {
    QTest::addColumn<bool>("planted");
    QTest::newRow("the user's own, in a folder no one else may write: followed") << false;
    QTest::newRow("planted in a folder others may write: the cache is not used") << true;
}

// The cache's folder, fm/, as a link to a folder that already holds a cache.
void ScaleTest::cacheFolderLink() {
    QFETCH(bool, planted);
    if (searched_ - 3 < 50) {
        QSKIP("the fonts here leave no narrower stretch to keep");
    }
    const QString target = cache_->path() + "/elsewhere";
    require(QDir().mkpath(target), "no target folder");
    const QByteArray kept = key_ + '\t' + QByteArray::number(searched_ - 3) + '\n';
    QFile keptFile(target + "/scale");
    QVERIFY(keptFile.open(QIODevice::WriteOnly) && keptFile.write(kept) == kept.size());
    keptFile.close();
    const QString cacheHome = cache_->path() + (planted ? "/shared" : "");
    if (planted) {
        fm::test::plantFolderLink(cacheHome, target);
    } else {
        QVERIFY(QFile::link(target, cacheHome + "/fm"));
    }
    const ScopedEnvironment home("XDG_CACHE_HOME", QFile::encodeName(cacheHome));

    UnshownWindow window;
    QCOMPARE(window.stretch(), planted ? searched_ : searched_ - 3);
    window.showFirstFrame();
    QCOMPARE(window.stretch(), searched_);
    QCOMPARE(fm::test::fileBytes(target + "/scale"),
             planted ? kept : key_ + '\t' + QByteArray::number(searched_) + '\n');
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"scale"});
    QVERIFY(QFileInfo(cacheHome + "/fm").isSymLink());
}

void ScaleTest::textThatFitsIsUnstretched_data() {
    QTest::addColumn<QString>("text");
    // The width to fit, beyond the text's own in the window's font.
    QTest::addColumn<int>("room");
    QTest::newRow("one frequency") << "99 MHz" << kScaleWidth;
    QTest::newRow("as wide as the width") << "    99 MHz   100 MHz  101 MHz" << 0;
    QTest::newRow("a pixel narrower") << "    99 MHz   100 MHz  101 MHz" << 1;
}

void ScaleTest::textThatFitsIsUnstretched() {
    QFETCH(QString, text);
    QFETCH(int, room);
    UnshownWindow window;
    const QFont designed = window.form.font();
    const int width = QFontMetrics(designed).horizontalAdvance(text) + room;
    for (const auto& look :
         {fm::scaleLook(text, width, designed), fm::searchedScaleLook(text, width, designed)}) {
        QCOMPARE(look.font.stretch(), 100);
        QVERIFY(QFontMetrics(look.font).horizontalAdvance(text) <= width);
    }
}

void ScaleTest::designedScaleWithoutCalibration_data() {
    QTest::addColumn<fm::FrequencyScale>("scale");
    QTest::newRow("no [Scale]") << fm::FrequencyScale();
    QTest::newRow("the designed ends") << fm::FrequencyScale(99.0, 108.0);
    QTest::newRow("the designed ends as points") << fm::FrequencyScale({{1, 99.0}, {255, 108.0}});
}

void ScaleTest::designedScaleWithoutCalibration() {
    QFETCH(fm::FrequencyScale, scale);
    const fm::test::ShownWindow shown({10, 20, 30, 40, 50, 60, 70, 80, 90}, {}, {scale, {}});
    QCOMPARE(shown.form.Label3->text(), kDesigned);
    QCOMPARE(shown.form.TrackBar1->accessibleDescription(),
             "Tunes the radio from 99 MHz (1) to 108 MHz (255)");
}

void ScaleTest::paintedScaleFollowsTheCalibration_data() {
    QTest::addColumn<fm::FrequencyScale>("scale");
    // The marks that must be drawn, beside those next to them at the ends, where they fit.
    QTest::addColumn<QList<double>>("inner");
    // The ends that the slider's description names.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("straight, 98.7 to 108.4 MHz")
        << fm::FrequencyScale(98.7, 108.4) << QList<double>{100, 101, 102, 103, 104, 105, 106, 107}
        << "98.7"
        << "108.4";
    // Steps of 4.5 / 127 MHz up to 128, of 5.2 / 127 from there.
    QTest::newRow("bent at 103.2 MHz")
        << fm::FrequencyScale({{1, 98.7}, {128, 103.2}, {255, 108.4}})
        << QList<double>{100, 101, 102, 103, 104, 105, 106, 107} << "98.7"
        << "108.4";
    // 2 MHz over the first 51 positions, 3.5 MHz over the rest: its marks crowd to the left.
    QTest::newRow("bent hard at 101 MHz")
        << fm::FrequencyScale({{1, 99.0}, {51, 101.0}, {255, 104.5}})
        << QList<double>{100, 101, 102, 103, 104} << "99.0"
        << "104.5";
    // 101 to 103 MHz a few pixels apart, each on top of the 100 MHz drawn before them.
    QTest::newRow("bent so steep that marks collide")
        << fm::FrequencyScale({{1, 98.0}, {60, 100.0}, {70, 103.0}, {255, 108.0}})
        << QList<double>{99, 100, 104, 105, 106, 107} << "98.0"
        << "108.0";
}

// A calibrated scale is painted with its whole MHz, each centred over the handle at the position
// where the scale gives it, as near as blanks of the label's font place it.
void ScaleTest::paintedScaleFollowsTheCalibration() {
    QFETCH(fm::FrequencyScale, scale);
    QFETCH(QList<double>, inner);
    QFETCH(QString, first);
    QFETCH(QString, last);
    fm::test::ShownWindow shown({10, 20, 30, 40, 50, 60, 70, 80, 90}, {}, {scale, {}});
    const QLabel& label = *shown.form.Label3;
    fm::TrackBar& slider = *shown.form.TrackBar1;
    const QList<PaintedMark> marks = paintedMarks(label);
    const double blank = QFontMetricsF(label.font()).horizontalAdvance(u' ');
    QList<double> painted;
    for (const PaintedMark& mark : marks) {
        painted.append(mark.mhz);
        const double position = scale.positionOf(mark.mhz);
        const double handle = slider.x() + slider.handleCentre(position);
        QVERIFY2(std::abs(mark.centre - handle) <= blank,
                 qPrintable(QString("%1 MHz is centred at %2, the handle at %3 in \"%4\"")
                                .arg(mark.mhz)
                                .arg(mark.centre)
                                .arg(handle)
                                .arg(label.text())));
        // The slider moved there says so: within the tooltip's one decimal and half a step of
        // these scales where the mark lies between two positions.
        slider.setValue(qRound(position));
        const double tooltip = QLocale().toDouble(slider.toolTip().chopped(QString(" MHz").size()));
        QVERIFY2(std::abs(tooltip - mark.mhz) <= 0.1,
                 qPrintable(slider.toolTip() + " under the mark of " + QString::number(mark.mhz)));
    }
    // In order, each whole MHz once; the outermost where they fit.
    QList<double> expected = inner;
    if (painted.first() < inner.first()) {
        expected.prepend(inner.first() - 1);
    }
    if (painted.last() > inner.last()) {
        expected.append(inner.last() + 1);
    }
    QCOMPARE(painted, expected);
    // In the one label, in its place, condensed as the designed text is.
    QCOMPARE(label.pos(), QPoint(8, 80));
    QVERIFY(label.width() <= kScaleWidth);
    QCOMPARE(label.font().stretch(),
             fm::searchedScaleLook(kDesigned, kScaleWidth, shown.form.font()).font.stretch());
    const QChar point = QLocale().decimalPoint().front();
    QCOMPARE(slider.accessibleDescription(),
             QString("Tunes the radio from %1 MHz (1) to %2 MHz (255)")
                 .arg(first.replace('.', point), last.replace('.', point)));
}

FM_TEST(ScaleTest);
#include "ScaleTest.moc"
