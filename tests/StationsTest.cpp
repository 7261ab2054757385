/*
 * Checks how the text of a settings file becomes a frequency scale and preset names, and how both
 * are then read back as text, frequencies and slider positions. Settings text is handed over in
 * memory by one helper, so that parsing and refusals run without a file on disk; the test that
 * counts readings writes a real file instead. Table-driven tests come in pairs: a data function
 * fills named rows, and the test of the same name runs once for each row. Refusals are compared by
 * their whole message, so a change of wording in the settings code has to be made here too.
 */
#include <QTest>

#include <stdexcept>

#include "app/process/StationText.h"
#include "app/settings/PortSettingLookup.h"
#include "app/settings/Settings.h"
#include "app/settings/StationSettings.h"
#include "panel/Panel.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestSupport.h"

using fm::test::errorOf;

namespace {

// The stations of a settings file that holds `text`, named fm.conf.
fm::Stations stationsOf(const std::string& text) {
    // Only the read step is replaced; the steps not named here keep their defaults, so the text
    // goes through the ordinary parsing. The name fm.conf is what the expected messages below
    // quote. Holding `text` by reference is enough, for the temporary Settings is gone before this
    // function returns.
    return fm::stationsFrom(fm::Settings(
        "fm.conf", {.read = [&text](const std::string&) { return std::optional(text); }}));
}

}  // namespace

// The scale's frequencies, the presets' names and the settings file that gives both.
class StationsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs each private slot as a test, but takes one ending in _data as the table of the
    // slot without that ending. The two names must be changed together, or the test runs without
    // its rows.
    void frequencyIsReadOffTheScale_data();
    void frequencyIsReadOffTheScale();
    void nearestPosition_data();
    void nearestPosition();
    void frequencyIsReadOffTheCurve_data();
    void frequencyIsReadOffTheCurve();
    void positionOnTheCurve_data();
    void positionOnTheCurve();
    void designedLineIsNoCalibration_data();
    void designedLineIsNoCalibration();
    void namesAreShownAsGiven_data();
    void namesAreShownAsGiven();
    void frequencyFollowsTheLocale();
    void settingsFileGivesTheStations();
    void scaleEndsThatAreTaken_data();
    void scaleEndsThatAreTaken();
    void settingsAreReadAndParsedOnce();
    void eachSettingsFileIsReadAsItIs();
    void badStationSettingsAreRefused_data();
    void badStationSettingsAreRefused();
};

void StationsTest::frequencyIsReadOffTheScale_data() {
    // Row values are matched to their columns by type at run time, so a frequency needs its
    // decimal point: a plain 99 would be an int in a double column.
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<int>("position");
    QTest::addColumn<double>("mhz");
    QTest::newRow("first position") << 99.0 << 108.0 << 1 << 99.0;
    QTest::newRow("last position") << 99.0 << 108.0 << 255 << 108.0;
    // 255 positions make 254 steps, so position 128 lies 127 steps up, exactly half way: 99.0 +
    // 9.0 / 2 = 103.5.
    QTest::newRow("the middle") << 99.0 << 108.0 << 128 << 103.5;
    QTest::newRow("one step") << 99.0 << 108.0 << 2 << 99.0 + 9.0 / 254;
    QTest::newRow("calibrated first") << 98.7 << 108.4 << 1 << 98.7;
    QTest::newRow("calibrated last") << 98.7 << 108.4 << 255 << 108.4;
    // Half of the calibrated span of 9.7 MHz is 4.85, and 98.7 + 4.85 = 103.55.
    QTest::newRow("calibrated middle") << 98.7 << 108.4 << 128 << 103.55;
}

void StationsTest::frequencyIsReadOffTheScale() {
    // QFETCH finds the column by the variable's name, and the type must be the one given to
    // addColumn.
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(int, position);
    QFETCH(double, mhz);
    const fm::FrequencyScale scale{first, last};
    // QCOMPARE allows doubles a tiny relative difference, so the expected value may be worked out
    // in another order than the scale's own.
    QCOMPARE(scale.at(position), mhz);
}

void StationsTest::nearestPosition_data() {
    QTest::addColumn<double>("mhz");
    QTest::addColumn<int>("position");
    QTest::newRow("the first mark") << 99.0 << 1;
    QTest::newRow("the last mark") << 108.0 << 255;
    QTest::newRow("the middle") << 103.5 << 128;
    // A step is 9.0 / 254, about 0.0354 MHz. Rows at 0.49 and 0.51 of it pin the rounding from
    // both sides and leave the exact half open, where binary fractions would decide.
    QTest::newRow("just under half a step rounds down") << 99.0 + 9.0 / 254 * 0.49 << 1;
    QTest::newRow("just over half a step rounds up") << 99.0 + 9.0 / 254 * 0.51 << 2;
    QTest::newRow("below the scale clamps") << 98.99 << 1;
    QTest::newRow("above the scale clamps") << 108.01 << 255;
}

void StationsTest::nearestPosition() {
    QFETCH(double, mhz);
    QFETCH(int, position);
    // A scale made without values is the designed one, 99 to 108 MHz.
    QCOMPARE(fm::FrequencyScale{}.positionNearest(mhz), position);
}

namespace {

// A board measured at three stations, its frequency bent at the middle: steps of 4.5 / 127 MHz
// below position 128 and 5.2 / 127 above it.
constexpr char kBent[] = "[Scale]\n255=108.4\n1=98.7\n128=103.2\n";

}  // namespace

void StationsTest::frequencyIsReadOffTheCurve_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<double>("mhz");
    // The column holds QByteArray, so each text is wrapped: a bare string literal would be
    // streamed into the row as a QString and not fit the column.
    QTest::newRow("a point") << QByteArray(kBent) << 128 << 103.2;
    QTest::newRow("the first end") << QByteArray(kBent) << 1 << 98.7;
    QTest::newRow("the last end") << QByteArray(kBent) << 255 << 108.4;
    // Position 64 is 63 of the 127 steps from 1 to 128: 98.7 + 4.5 * 63 / 127 is about 100.93 MHz.
    // A straight line between the ends would miss it.
    QTest::newRow("below the bend") << QByteArray(kBent) << 64 << 98.7 + 4.5 * 63 / 127;
    // Position 200 is 72 steps above the bend: 103.2 + 5.2 * 72 / 127 is about 106.15 MHz.
    QTest::newRow("above the bend") << QByteArray(kBent) << 200 << 103.2 + 5.2 * 72 / 127;
    QTest::newRow("first= and last= are the points at 1 and 255")
        << QByteArray("[Scale]\nlast=108.4\n128=103.2\nfirst=98.7\n") << 200
        << 103.2 + 5.2 * 72 / 127;
    // 100 MHz at 51, 106 at 201: 0.04 MHz a step.
    const QByteArray inner("[Scale]\n201=106.0\n51=100.0\n");
    // Two inner points replace the designed ends. Position 1 lies 50 steps below 51, so it gets
    // 100.0 - 50 * 0.04 = 98.0, not 99.0.
    QTest::newRow("beyond the first point the line goes on") << inner << 1 << 98.0;
    // Position 255 lies 54 steps above 201: 106.0 + 54 * 0.04 = 108.16.
    QTest::newRow("beyond the last point the line goes on") << inner << 255 << 108.16;
    QTest::newRow("between two inner points") << inner << 126 << 103.0;
    // 101.5 at 51, 102.5 at 63, 104 at 138: bent twice.
    const QByteArray twice("[Scale]\n63=102.5\n138=104.0\n51=101.5\n");
    // Only the nearest pair of points sets the slope beyond an end: 1 MHz over the 12 steps from
    // 51 to 63, taken 50 steps down, gives about 97.33 MHz.
    QTest::newRow("four points, the first line continued") << twice << 1 << 101.5 - 50.0 / 12;
    // The last pair rises 1.5 MHz over 75 steps, 0.02 a step; 117 steps beyond 138 give 104.0 +
    // 2.34 = 106.34.
    QTest::newRow("four points, the last line continued") << twice << 255 << 104.0 + 1.5 * 117 / 75;
    // A single point gives no slope, so the designed ends stay in place and the line bends at that
    // point.
    QTest::newRow("one point keeps the designed ends")
        << QByteArray("[Scale]\n128=104.0\n") << 255 << 108.0;
    QTest::newRow("one point keeps the designed ends, below it")
        << QByteArray("[Scale]\n128=104.0\n") << 1 << 99.0;
    QTest::newRow("an end alone keeps the other designed end")
        << QByteArray("[Scale]\n1=98.7\n") << 255 << 108.0;
    // The value expected is 104.0, not 100.0: the later line replaces the earlier one and is not
    // refused as a second point.
    QTest::newRow("a key written twice is its last line's")
        << QByteArray("[Scale]\n128=100.0\n128=104.0\n") << 128 << 104.0;
}

// The frequency of a slider position, which the tooltips, the screen reader, the sound menu and
// --status read.
void StationsTest::frequencyIsReadOffTheCurve() {
    QFETCH(QByteArray, text);
    QFETCH(int, position);
    QFETCH(double, mhz);
    QCOMPARE(stationsOf(text.toStdString()).scale.at(position), mhz);
}

void StationsTest::positionOnTheCurve_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("mhz");
    QTest::addColumn<int>("position");
    // Whether --frequency takes it: within half a step beyond the ends.
    QTest::addColumn<bool>("reached");
    // The step differs on the two sides of the bend, about 0.0354 MHz below and 0.0409 above, so
    // the half-way marks around position 128 lie at unequal distances from 103.2.
    const double below = 4.5 / 127;
    const double above = 5.2 / 127;
    QTest::newRow("a point") << QByteArray(kBent) << 103.2 << 128 << true;
    QTest::newRow("just under half a step below the bend")
        << QByteArray(kBent) << 103.2 - below * 0.49 << 128 << true;
    QTest::newRow("just over half a step below the bend")
        << QByteArray(kBent) << 103.2 - below * 0.51 << 127 << true;
    QTest::newRow("just under half a step above the bend")
        << QByteArray(kBent) << 103.2 + above * 0.49 << 128 << true;
    QTest::newRow("just over half a step above the bend")
        << QByteArray(kBent) << 103.2 + above * 0.51 << 129 << true;
    // 100.0 lies 1.3 MHz above the first end, 1.3 / (4.5 / 127) = 36.69 steps, which rounds to 37:
    // position 1 + 37 = 38.
    QTest::newRow("100 MHz") << QByteArray(kBent) << 100.0 << 38 << true;
    QTest::newRow("within half the first step below the first end")
        << QByteArray(kBent) << 98.7 - below * 0.49 << 1 << true;
    // The nearest position is still 1, as it is held within the scale; only `reached` tells that
    // the frequency is too far off to be taken.
    QTest::newRow("beyond half the first step below the first end")
        << QByteArray(kBent) << 98.7 - below * 0.51 << 1 << false;
    QTest::newRow("within half the last step above the last end")
        << QByteArray(kBent) << 108.4 + above * 0.49 << 255 << true;
    QTest::newRow("beyond half the last step above the last end")
        << QByteArray(kBent) << 108.4 + above * 0.51 << 255 << false;
    // 100 MHz at 51, 106 at 201: 0.04 MHz a step, continued to the ends.
    const QByteArray inner("[Scale]\n201=106.0\n51=100.0\n");
    // The continued line gives 98.0 at position 1, and 0.2 MHz more is five steps of 0.04:
    // position 6.
    QTest::newRow("on the line continued below the first point") << inner << 98.2 << 6 << true;
    QTest::newRow("on the line continued above the last point") << inner << 108.0 << 251 << true;
    // Position 255 is at 108.16 and half a step is 0.02, so the limit is 108.18. This row and the
    // next lie 0.001 MHz on either side of it.
    QTest::newRow("within half a step beyond the continued line")
        << inner << 108.179 << 255 << true;
    QTest::newRow("beyond half a step beyond the continued line")
        << inner << 108.181 << 255 << false;
}

// The position that --frequency tunes: the one whose frequency lies nearest, on the one curve.
void StationsTest::positionOnTheCurve() {
    QFETCH(QByteArray, text);
    QFETCH(double, mhz);
    QFETCH(int, position);
    QFETCH(bool, reached);
    const fm::FrequencyScale scale = stationsOf(text.toStdString()).scale;
    QCOMPARE(scale.positionNearest(mhz), position);
    QCOMPARE(scale.reaches(mhz), reached);
}

void StationsTest::designedLineIsNoCalibration_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("calibrated");
    QTest::newRow("no [Scale]") << QByteArray("[General]\nport=\n") << false;
    // Values count as numbers, not as written: 99 and 108.0 are the designed ends.
    QTest::newRow("the designed ends") << QByteArray("[Scale]\nfirst=99\nlast=108.0\n") << false;
    QTest::newRow("the designed ends as points")
        << QByteArray("[Scale]\n255=108.0\n1=99.0\n") << false;
    QTest::newRow("the designed first end alone") << QByteArray("[Scale]\nfirst=99.0\n") << false;
    QTest::newRow("the README's two ends")
        << QByteArray("[Scale]\nfirst=98.7\nlast=108.4\n") << true;
    // 103.5 at 128 is just what the designed line gives there, yet a point between the ends makes
    // the scale count as calibrated.
    QTest::newRow("the designed line with a point on it")
        << QByteArray("[Scale]\nfirst=99.0\n128=103.5\nlast=108.0\n") << true;
    QTest::newRow("three points") << QByteArray(kBent) << true;
}

// The window paints the designed scale unless the file calibrates another.
void StationsTest::designedLineIsNoCalibration() {
    QFETCH(QByteArray, text);
    QFETCH(bool, calibrated);
    QCOMPARE(stationsOf(text.toStdString()).scale.calibrated(), calibrated);
}

void StationsTest::namesAreShownAsGiven_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << ""
                          << "Preset 3";
    QTest::newRow("plain") << "Radio Vilnius"
                           << "Radio Vilnius";
    QTest::newRow("beyond ASCII") << "Žinių radijas"
                                  << "Žinių radijas";
    // Sixty-four characters, but 127 bytes in UTF-8, since ž takes two: the limit must count
    // neither bytes nor anything else that differs from what a reader sees.
    const QString sixtyFour = QString(63, u'ž') + "x";
    QTest::newRow("64 characters stay whole") << sixtyFour << sixtyFour;
    QTest::newRow("65 characters are cut to 63 and an ellipsis")
        << QString(65, u'ž') << QString(63, u'ž') + "…";
    // The symbol is one character but two QString units. With the 64 letters it makes 65, so 63
    // letters and the ellipsis remain.
    QTest::newRow("a character of four bytes counts once")
        << QString(64, u'a') + QString::fromUcs4(U"\U0001F4FB") << QString(63, u'a') + "…";
    // Cut between grapheme clusters: what a reader takes for one character stays whole.
    const QString flag = QString::fromUcs4(U"\U0001F1F1\U0001F1F9");
    // The flag is two code points read as one character. 62 letters, the flag, b and c make 65, so
    // the flag is the 63rd and last one kept.
    QTest::newRow("a flag at the cut stays whole")
        << QString(62, u'a') + flag + "bc" << QString(62, u'a') + flag + "…";
    // 256 QString units, but 64 characters for a reader, so nothing is cut.
    QTest::newRow("64 flags stay whole") << flag.repeated(64) << flag.repeated(64);
    const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    QTest::newRow("a joined emoji at the cut keeps its people")
        << QString(62, u'a') + family + "bc" << QString(62, u'a') + family + "…";
    QTest::newRow("a letter at the cut keeps its accent")
        << QString(62, u'a') + "e\u0301\u0328bc" << QString(62, u'a') + "e\u0301\u0328…";
    // Between U+2068 and U+2069 where the name may reorder what follows it.
    QTest::newRow("Arabic") << "إذاعة القرآن"
                            << "\u2068إذاعة القرآن\u2069";
    // The cut comes first and the marks go around its result, so the ellipsis stays inside the
    // isolate and the closing mark is never cut off.
    QTest::newRow("Hebrew, cut") << QString(65, u'ג') << "\u2068" + QString(63, u'ג') + "…\u2069";
    // An escape with a small u takes exactly four hexadecimal digits, so the F after 202E is a
    // letter of the name.
    QTest::newRow("a right-to-left override") << "Rock\u202EFM"
                                              << "\u2068Rock\u202EFM\u2069";
    QTest::newRow("a left-to-right mark") << "Rock\u200EFM"
                                          << "\u2068Rock\u200EFM\u2069";
    // The name's own U+2069 would close the isolate put around it and let the override reach the
    // text that follows. A further U+2068 in front gives that mark something of its own to close.
    QTest::newRow("an isolate it closes without opening") << "\u2069\u202EFM"
                                                          << "\u2068\u2068\u2069\u202EFM\u2069";
    // The reverse case: the name's U+2067 would use up the closing mark, so a second U+2069 is
    // added.
    QTest::newRow("an isolate it opens without closing") << "\u2067FM"
                                                         << "\u2068\u2067FM\u2069\u2069";
    QTest::newRow("left-to-right text with digits and marks stays as written")
        << "Radio 1: \"Rock\" (FM) – ž"
        << "Radio 1: \"Rock\" (FM) – ž";
}

// The name as the title, the tooltips and the screen reader's texts compose it; kept whole.
void StationsTest::namesAreShownAsGiven() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    fm::StationNames names;
    // The array counts from 0 and the presets from 1, so index 2 is preset 3.
    names.names[2] = name.toStdString();
    QCOMPARE(fm::nameInText(names, 3), shown);
    // `of` gives the name uncut and without direction marks; shortening and isolating belong to
    // nameInText alone. Both fall back to "Preset 3" for an empty name.
    QCOMPARE(QString::fromStdString(names.of(3)), name.isEmpty() ? "Preset 3" : name);
}

void StationsTest::frequencyFollowsTheLocale() {
    // The expected text depends on the locale the test is run with. Without FM_TEST_LOCALE the
    // value is empty and a decimal point is expected.
    const bool german = qgetenv("FM_TEST_LOCALE").startsWith("de_");
    QCOMPARE(fm::frequencyText(106.8), german ? "106,8 MHz" : "106.8 MHz");
}

void StationsTest::settingsFileGivesTheStations() {
    // Spaces around the equals sign, double quotes and text beyond ASCII are all taken. Preset 9
    // has an empty value and preset 1 no line at all, and both must end up with their default
    // names.
    const auto stations = stationsOf(
        "[General]\nport=simulated\n"
        "[Scale]\nfirst=98.7\nlast = 108.4\n"
        "[Stations]\n3=Radio Vilnius\n7=\"Žinių radijas\"\n9=\n");
    QCOMPARE(stations.scale.first(), 98.7);
    QCOMPARE(stations.scale.last(), 108.4);
    QCOMPARE(stations.names.of(3), std::string("Radio Vilnius"));
    QCOMPARE(stations.names.of(7), std::string("Žinių radijas"));
    QCOMPARE(stations.names.of(9), std::string("Preset 9"));
    QCOMPARE(stations.names.of(1), std::string("Preset 1"));

    const auto defaults = stationsOf("[General]\nport=\n");
    QCOMPARE(defaults.scale.first(), 99.0);
    QCOMPARE(defaults.scale.last(), 108.0);
}

void StationsTest::badStationSettingsAreRefused_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");
    const QString noFrequency =
        "Scale/%1 in fm.conf is no frequency: MHz with a decimal point, "
        "such as 98.7";
    // The quotes keep 98,7 one string; without them the comma makes it a list. Both spellings must
    // lead to the same advice on the decimal point.
    QTest::newRow("decimal comma")
        << QByteArray("[Scale]\nfirst=\"98,7\"\n") << noFrequency.arg("first");
    QTest::newRow("no number") << QByteArray("[Scale]\nlast=high\n") << noFrequency.arg("last");
    QTest::newRow("empty") << QByteArray("[Scale]\nlast=\n") << noFrequency.arg("last");
    QTest::newRow("infinite") << QByteArray("[Scale]\nlast=inf\n") << noFrequency.arg("last");
    // 9.9e1 is 99 and would lie within the bands, so it is the notation that is refused, not the
    // value.
    QTest::newRow("exponent") << QByteArray("[Scale]\nfirst=9.9e1\n") << noFrequency.arg("first");
    QTest::newRow("unit") << QByteArray("[Scale]\nfirst=98.7 MHz\n") << noFrequency.arg("first");
    QTest::newRow("a decimal comma without quotes: a list")
        << QByteArray("[Scale]\nfirst=98,7\n") << noFrequency.arg("first");
    const QString outside =
        "Scale/%1 in fm.conf lies outside the FM bands: the scale's ends lie from 60 to 120 MHz";
    QTest::newRow("below 60 MHz") << QByteArray("[Scale]\nfirst=59.9\n") << outside.arg("first");
    QTest::newRow("above 120 MHz") << QByteArray("[Scale]\nlast=120.1\n") << outside.arg("last");
    QTest::newRow("kHz for MHz") << QByteArray("[Scale]\nfirst=98700\n") << outside.arg("first");
    // A 1 and 299 zeros still fit a double, so the value passes as a number and is refused for its
    // range.
    QTest::newRow("three hundred digits")
        << QByteArray("[Scale]\nlast=1" + QByteArray(299, '0') + "\n") << outside.arg("last");
    QTest::newRow("ends of no band")
        << QByteArray("[Scale]\nfirst=0.0000001\nlast=0.0000002\n") << outside.arg("first");
    QTest::newRow("a negative end") << QByteArray("[Scale]\nfirst=-98.7\n") << outside.arg("first");
    const QString falling = "Scale/first in fm.conf must lie below Scale/last";
    QTest::newRow("first above last") << QByteArray("[Scale]\nfirst=108\nlast=99\n") << falling;
    QTest::newRow("first at last") << QByteArray("[Scale]\nfirst=100\nlast=100\n") << falling;
    // 110 lies within 60 to 120 MHz by itself; it is refused against the designed last end of 108,
    // which holds because the file gives none.
    QTest::newRow("first above the default last") << QByteArray("[Scale]\nfirst=110\n") << falling;
    const QString narrow = "Scale/first in fm.conf must lie at least 1 MHz below Scale/last";
    QTest::newRow("less than 1 MHz apart")
        << QByteArray("[Scale]\nfirst=100\nlast=100.9\n") << narrow;
    QTest::newRow("less than 1 MHz below the default last")
        << QByteArray("[Scale]\nfirst=107.5\n") << narrow;
    const QString noPosition =
        "Scale/%1 in fm.conf names no slider position: the keys are first, last and 1 to 255";
    // Keys must be written in one exact way: leading zeros, signs, fractions and other bases are
    // refused, and `first` is matched by case.
    for (const char* key : {"0", "256", "01", "+5", "-5", "5.0", "0x10", "middle", "First"}) {
        // The pointer from qPrintable is valid for this statement only, which is enough because
        // newRow copies the row's name.
        QTest::newRow(qPrintable(QString("no position: %1").arg(key)))
            << QByteArray("[Scale]\n") + key + "=103.2\n"
            << noPosition.arg(key);
    }
    QTest::newRow("a point with a decimal comma")
        << QByteArray("[Scale]\n128=103,2\n") << noFrequency.arg("128");
    QTest::newRow("a point that is no number")
        << QByteArray("[Scale]\n128=\n") << noFrequency.arg("128");
    QTest::newRow("a point below 60 MHz")
        << QByteArray("[Scale]\n128=59.9\n")
        << "Scale/128 in fm.conf lies outside the FM bands: the scale's points lie from 60 to "
           "120 MHz";
    // The later line in the file is the one refused, and the message names the earlier one beside
    // it. The next row shows the same with the word and the number swapped.
    QTest::newRow("first= beside 1=: two points at one position")
        << QByteArray("[Scale]\nfirst=98.7\n1=98.8\n")
        << "Scale/1 in fm.conf is a second point at position 1, beside Scale/first";
    QTest::newRow("255= beside last=")
        << QByteArray("[Scale]\n255=108.4\nlast=108.3\n")
        << "Scale/last in fm.conf is a second point at position 255, beside Scale/255";
    // Points are compared in the order of their positions, not of their lines: 200 is written
    // first, but the message sets 128 with its 103.2 against 200 with its 102.0.
    QTest::newRow("a frequency that falls") << QByteArray("[Scale]\n1=98.7\n200=102.0\n128=103.2\n")
                                            << "Scale/128 in fm.conf must lie below Scale/200";
    QTest::newRow("a frequency that stays") << QByteArray("[Scale]\n1=98.7\n128=103.2\n200=103.2\n")
                                            << "Scale/128 in fm.conf must lie below Scale/200";
    QTest::newRow("a point less than 1 MHz below the next")
        << QByteArray("[Scale]\n1=98.7\n100=102.0\n101=102.9\n255=108.4\n")
        << "Scale/100 in fm.conf must lie at least 1 MHz below Scale/101";
    // The designed last end is a neighbour like any other: 108.0 - 107.5 is only 0.5 MHz, and the
    // message names Scale/last though the file has no such line.
    QTest::newRow("a point less than 1 MHz below the designed last end")
        << QByteArray("[Scale]\n128=107.5\n")
        << "Scale/128 in fm.conf must lie at least 1 MHz below Scale/last";
    // The points are fine by themselves, but rise 1.5 MHz a step. Position 1 is 199 steps below
    // 200, at 100.0 - 298.5 = -198.5 MHz. Position 255 would lie outside too; position 1 is the
    // one reported.
    QTest::newRow("a line that leaves the bands before the first position")
        << QByteArray("[Scale]\n201=101.5\n200=100.0\n")
        << "Scale/200 in fm.conf carries the scale beyond the FM bands at position 1: the "
           "scale's ends lie from 60 to 120 MHz";
    // One MHz a step from 60.0 at position 1 gives 60 + 254 = 314 MHz at position 255.
    QTest::newRow("a line that leaves the bands before the last position")
        << QByteArray("[Scale]\n1=60.0\n2=61.0\n")
        << "Scale/2 in fm.conf carries the scale beyond the FM bands at position 255: the "
           "scale's ends lie from 60 to 120 MHz";
    const QString noPreset = "Stations/%1 in fm.conf names no preset: the keys are 1 to 9";
    QTest::newRow("preset 0") << QByteArray("[Stations]\n0=Zero\n") << noPreset.arg("0");
    QTest::newRow("preset 10") << QByteArray("[Stations]\n10=Ten\n") << noPreset.arg("10");
    QTest::newRow("a word") << QByteArray("[Stations]\nrock=Rock FM\n") << noPreset.arg("rock");
    // A colon directly follows 9 in ASCII, so this row catches a digit check whose upper bound is
    // missing or one too high.
    QTest::newRow("the character after 9")
        << QByteArray("[Stations]\n:=Colon FM\n") << noPreset.arg(":");
    // In sorted order 10 would come before rock; the message must name the key that the user meets
    // first in the file.
    QTest::newRow("the first of two in the order of the file")
        << QByteArray("[Stations]\nrock=Rock FM\n10=Ten\n") << noPreset.arg("rock");
    // The doubled backslash puts a backslash and a t into the file, and the parser turns them into
    // a tab.
    QTest::newRow("control character")
        << QByteArray("[Stations]\n2=\"Rock\\tFM\"\n")
        << "Stations/2 in fm.conf holds control characters or bytes that are no UTF-8 text";
    QTest::newRow("no UTF-8") << QByteArray("[Stations]\n2=Rock\xff\n")
                              << "Stations/2 in fm.conf holds control characters or bytes that "
                                 "are no UTF-8 text";
    // In UTF-8 the byte E9 opens a character of three bytes, but the value ends right after it.
    QTest::newRow("Latin-1: a character cut short at the end")
        << QByteArray("[Stations]\n2=Caf\xe9\n")
        << "Stations/2 in fm.conf holds control characters or bytes that are no UTF-8 text";
    // The first line is sound, but the later one is the value in use, so that is the one judged.
    QTest::newRow("the last of two lines of a key, cut at ';'")
        << QByteArray("[Stations]\n2=Rock FM\n2=Rock;FM\n")
        << "Stations/2 in fm.conf is cut short by a ';', which starts a comment; put a value "
           "holding a ';' in double quotes";
    QTest::newRow("a list") << QByteArray("[Stations]\n2=Rock, FM\n")
                            << "Stations/2 in fm.conf is a list; put a value holding a comma in "
                               "double quotes";
}

void StationsTest::badStationSettingsAreRefused() {
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    // errorOf gives an empty string when nothing is thrown, so a bad setting that is accepted
    // fails the comparison as well.
    QCOMPARE(errorOf([&] { stationsOf(text.toStdString()); }), error);
}

void StationsTest::scaleEndsThatAreTaken_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    // Both limits are included: 60 itself is taken, and so is a distance of exactly 1 MHz.
    QTest::newRow("the lowest ends") << QByteArray("[Scale]\nfirst=60\nlast=61\n") << 60.0 << 61.0;
    QTest::newRow("the highest ends")
        << QByteArray("[Scale]\nfirst=119\nlast=120\n") << 119.0 << 120.0;
    QTest::newRow("the OIRT band") << QByteArray("[Scale]\nfirst=65.8\nlast=74\n") << 65.8 << 74.0;
    // In binary the two lie a hair less than 1 MHz apart.
    QTest::newRow("1 MHz apart as written")
        << QByteArray("[Scale]\nfirst=63.1\nlast=64.1\n") << 63.1 << 64.1;
    QTest::newRow("a value in double quotes")
        << QByteArray("[Scale]\nfirst=\"98.7\"\n") << 98.7 << 108.0;
}

void StationsTest::scaleEndsThatAreTaken() {
    QFETCH(QByteArray, text);
    QFETCH(double, first);
    QFETCH(double, last);
    const fm::Stations stations = stationsOf(text.toStdString());
    QCOMPARE(stations.scale.first(), first);
    QCOMPARE(stations.scale.last(), last);
}

// A file at the largest size taken, 260 000 lines of names that each repeat a key: the port
// and the stations take them all from one reading and one parsing of it.
void StationsTest::settingsAreReadAndParsedOnce() {
    fm::test::WorkFolder folder;
    // The user's own settings are no part of this.
    const fm::test::ScopedEnvironment configHome("XDG_CONFIG_HOME",
                                                 folder.path("config").toLocal8Bit());
    // The port has to come from the file here, so the lookup below is given no value of its own
    // either.
    const fm::test::ScopedEnvironment variable("FM_PORT", std::nullopt);
    // A key before the first section header belongs to General in QSettings' INI format, so this
    // is the same setting as port= under [General].
    QByteArray text = "port=simulated\n[Scale]\nfirst=98.7\nlast=108.4\n[Stations]\n";
    constexpr int kLines = 260'000;
    for (int line = 0; line < kLines; ++line) {
        text += QByteArray::number(line % 9 + 1) + "=n\n";
    }
    // Written after every other line for preset 9, so it must win over thousands of earlier ones.
    text += "9=Last\n";
    // The padding is one long comment, since a semicolon starts one, and brings the file up to the
    // limit without adding keys. leftJustified would leave a longer text as it is.
    text = text.leftJustified(fm::kLargestSettingsFile, ';');
    folder.write("fm.conf", text);
    // Starts with the default steps, which are wrapped below. Each wrapper copies the default
    // before it takes its place; reaching it through `steps` by reference, it would call itself
    // without end.
    fm::SettingsSteps steps;
    int reads = 0;
    int parses = 0;
    // A second step of either kind fails at once: parsed again for each key, the file would take
    // many minutes.
    const auto once = [](int& count, const char* step) {
        // Counts before the step runs, so a second call throws before it does any of the slow
        // work.
        if (++count > 1) {
            throw std::logic_error(std::string("the settings file was ") + step + " again");
        }
    };
    // Whatever each step takes and gives, it is counted and passed on.
    steps.read = [&, read = steps.read](const auto&... arguments) {
        once(reads, "read");
        return read(arguments...);
    };
    steps.parse = [&, parse = steps.parse](const auto&... arguments) {
        once(parses, "parsed");
        return parse(arguments...);
    };
    // The counters are held by reference, so even a copy of the steps counts into the same two
    // numbers.
    const fm::Settings settings(folder.path("fm.conf").toStdString(), steps);
    const fm::PortSetting port = fm::lookUpPortSetting(std::nullopt, settings);
    const fm::Stations stations = fm::stationsFrom(settings);
    // Exactly 1 also shows that the wrapped steps were used at all; a reading that went round them
    // would leave 0.
    QCOMPARE(reads, 1);
    QCOMPARE(parses, 1);
    QCOMPARE(QString::fromStdString(port.value), "simulated");
    QCOMPARE(stations.scale.first(), 98.7);
    QCOMPARE(stations.names.of(1), std::string("n"));
    QCOMPARE(stations.names.of(9), std::string("Last"));
}

// QSettings keeps a file it has read under its name while its size and time stay the same, and
// the settings reach it by the name of a descriptor, which the next file takes again: files of
// one size, read one after the other, each give their own names.
void StationsTest::eachSettingsFileIsReadAsItIs() {
    for (const std::string name : {"a", "b", "c", "d"}) {
        // Each text is 15 bytes long and differs in one letter, so a reading kept from the file
        // before would show as the previous name.
        QCOMPARE(stationsOf("[Stations]\n3=" + name + "\n").names.of(3), name);
    }
}

// The .moc file comes last because the Q_OBJECT class is defined in this source file, and the
// generated code needs that definition above it.
FM_TEST(StationsTest);
#include "StationsTest.moc"
