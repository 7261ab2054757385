/*
 * Pins down which texts parseInteger turns into an int and which it refuses with a
 * ConversionError. Two tables of rows feed two short checks: one compares the returned value, the
 * other the exception's message and line number. A last test covers input with a NUL byte inside,
 * where the message could be cut short. Decimal and hex follow different range rules, so rows at
 * the limits appear for both.
 */
#include <QTest>

#include "presets/IntegerText.h"
#include "tests/support/TestMain.h"

using fm::parseInteger;

class IntegerTextTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds the private slots by name and calls a slot ending in _data first, then runs
    // its partner once for each row, so the two names must stay in step.
    void accepts_data();
    void accepts();
    void rejects_data();
    void rejects();
    void nulByteDoesNotCutTheMessage();
};

void IntegerTextTest::accepts_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("plain") << QByteArray("200") << 200;
    QTest::newRow("leading space") << QByteArray(" 42") << 42;
    QTest::newRow("many leading spaces") << QByteArray("     7") << 7;
    QTest::newRow("leading zeros") << QByteArray("007") << 7;
    QTest::newRow("plus sign") << QByteArray("+5") << 5;
    QTest::newRow("minus sign") << QByteArray("-1") << -1;
    QTest::newRow("minus zero") << QByteArray("-0") << 0;
    QTest::newRow("spaces before a sign") << QByteArray("  -5") << -5;
    QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
    // 2147483648 does not fit in an int, so the literal is wider; the cast brings the value back
    // to the column's type, which Qt Test checks.
    QTest::newRow("smallest") << QByteArray("-2147483648") << int(-2147483648LL);
    QTest::newRow("zeros before largest") << QByteArray("0002147483647") << 2147483647;
    QTest::newRow("hex with dollar") << QByteArray("$FF") << 255;
    QTest::newRow("hex with 0x") << QByteArray("0x1F") << 31;
    QTest::newRow("hex with 0X, lower digits") << QByteArray("0Xff") << 255;
    QTest::newRow("hex with x") << QByteArray("x10") << 16;
    QTest::newRow("hex with X") << QByteArray("X10") << 16;
    QTest::newRow("hex after spaces") << QByteArray("  $a") << 10;
    // Hex is read as a 32-bit pattern, so all bits set gives -1, while decimal text above
    // 2147483647 is refused.
    QTest::newRow("hex largest wraps") << QByteArray("$FFFFFFFF") << -1;
    QTest::newRow("hex sign bit wraps") << QByteArray("$80000000") << int(-2147483648LL);
    QTest::newRow("0x sign bit wraps") << QByteArray("0x80000000") << int(-2147483648LL);
    QTest::newRow("hex below the sign bit") << QByteArray("0x7FFFFFFF") << 2147483647;
    // The limit is on the value, not on the number of digits: leading zeros are free, but
    // $100000000 is refused below.
    QTest::newRow("hex zeros before 32 bits") << QByteArray("$000000000FFFFFFFF") << -1;
}

void IntegerTextTest::accepts() {
    QFETCH(QByteArray, text);
    QFETCH(int, value);
    QCOMPARE(parseInteger(text.toStdString()), value);
}

void IntegerTextTest::rejects_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("spaces only") << QByteArray("   ");
    // Spaces are skipped only in front of the number; after it, even one makes the text invalid.
    QTest::newRow("trailing space") << QByteArray("42 ");
    QTest::newRow("tab before") << QByteArray("\t42");
    QTest::newRow("above the range") << QByteArray("2147483648");
    QTest::newRow("below the range") << QByteArray("-2147483649");
    QTest::newRow("far above the range") << QByteArray("99999999999999999999");
    QTest::newRow("sign alone") << QByteArray("-");
    QTest::newRow("plus alone") << QByteArray("+");
    QTest::newRow("two signs") << QByteArray("+-1");
    QTest::newRow("minus before plus") << QByteArray("-+1");
    QTest::newRow("two plus signs") << QByteArray("++1");
    QTest::newRow("space after sign") << QByteArray("- 1");
    QTest::newRow("dollar alone") << QByteArray("$");
    QTest::newRow("0x alone") << QByteArray("0x");
    QTest::newRow("0X alone") << QByteArray("0X");
    QTest::newRow("x alone") << QByteArray("x");
    QTest::newRow("X alone") << QByteArray("X");
    // A sign and a hex prefix never go together, in either order; negative values come from the
    // high bit instead.
    QTest::newRow("sign before hex") << QByteArray("-$1");
    QTest::newRow("sign before 0x") << QByteArray("+0x1");
    QTest::newRow("minus before 0x") << QByteArray("-0x1");
    QTest::newRow("minus before x") << QByteArray("-x1");
    QTest::newRow("sign after dollar") << QByteArray("$-1");
    QTest::newRow("plus after dollar") << QByteArray("$+1");
    QTest::newRow("sign after 0x") << QByteArray("0x-1");
    QTest::newRow("sign after X") << QByteArray("X-80000000");
    QTest::newRow("space after the prefix") << QByteArray("$ 1");
    QTest::newRow("two prefixes") << QByteArray("0x0x1");
    QTest::newRow("hex above 32 bits") << QByteArray("$100000000");
    QTest::newRow("0x above 32 bits") << QByteArray("0x100000000");
    QTest::newRow("hex digit in decimal") << QByteArray("12A");
    QTest::newRow("bad hex digit") << QByteArray("$FG");
    QTest::newRow("Ctrl-Z of a missing line") << QByteArray("\x1a");
    QTest::newRow("decimal point") << QByteArray("1.0");
}

void IntegerTextTest::rejects() {
    QFETCH(QByteArray, text);
    try {
        parseInteger(text.toStdString(), 7);
        // Reached only if nothing was thrown, so a text wrongly taken as a number fails its row.
        QFAIL("accepted");
    } catch (const fm::ConversionError& error) {
        // The message quotes the input untrimmed: "42 " gives '42 ' with its space.
        QCOMPARE(QByteArray(error.what()), "'" + text + "' is not a valid integer value");
        QCOMPARE(error.line(), 7);
    }
}

void IntegerTextTest::nulByteDoesNotCutTheMessage() {
    try {
        // The length of 3 keeps the NUL and the 2; without it the view would end at "1", a valid
        // number. The literal is split so that \0 and 2 are not read as one octal escape.
        parseInteger(
            std::string_view("1\0"
                             "2",
                             3));
        QFAIL("accepted");
    } catch (const fm::ConversionError& error) {
        // what() is a C string, so a raw NUL would end it after '1. The message must carry U+FFFD
        // in its place.
        QCOMPARE(QString::fromUtf8(error.what()),
                 QString("'1\uFFFD2' is not a valid integer value"));
    }
}

FM_TEST(IntegerTextTest);
#include "IntegerTextTest.moc"
