#pragma once

#include <QByteArray>
#include <QList>
#include <QScopedArrayPointer>
#include <QStringList>
#include <QTest>

#include <sys/types.h>

#include <algorithm>
#include <optional>
#include <string>

#include "presets/PresetFile.h"

// What a failed QCOMPARE shows of the values it compares. Qt Test shows nothing of the types
// below, and of two lists of different lengths only their lengths. TestMain.h includes this, so
// that every test class compares with the same strings.

namespace fm::test {

// "{a, b, c}", each value as Qt Test shows it.
template <typename Values>
char* listString(const Values& values) {
    QByteArray text;
    for (const auto& value : values) {
        const QScopedArrayPointer<char> shown(QTest::toString(value));
        text += (text.isEmpty() ? "" : ", ") + QByteArray(shown ? shown.data() : "?");
    }
    return qstrdup("{" + text + "}");
}

// Two lists shown whole, with where they part.
template <typename T>
bool compareLists(const QList<T>& actual, const QList<T>& expected, const char* actualExpression,
                  const char* expectedExpression, const char* file, int line) {
    const auto parting =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const QByteArray failure =
        actual.size() == expected.size()
            ? "Compared lists differ at index " + QByteArray::number(parting.first - actual.begin())
            : "Compared lists have different sizes, " + QByteArray::number(actual.size()) +
                  " and " + QByteArray::number(expected.size());
    return QTest::compare_helper(
        actual == expected, failure.constData(), [&] { return listString(actual); },
        [&] { return listString(expected); }, actualExpression, expectedExpression, file, line);
}

}  // namespace fm::test

namespace QTest {

template <>
inline char* toString(const fm::PresetTable& presets) {
    return fm::test::listString(presets);
}

template <>
inline char* toString(const std::string& text) {
    return toString(QByteArray::fromStdString(text));
}

template <>
inline char* toString(const std::optional<pid_t>& process) {
    return process ? toString(*process) : qstrdup("nothing");
}

inline bool qCompare(const QList<int>& actual, const QList<int>& expected,
                     const char* actualExpression, const char* expectedExpression, const char* file,
                     int line) {
    return fm::test::compareLists(actual, expected, actualExpression, expectedExpression, file,
                                  line);
}

inline bool qCompare(const QStringList& actual, const QStringList& expected,
                     const char* actualExpression, const char* expectedExpression, const char* file,
                     int line) {
    return fm::test::compareLists(actual, expected, actualExpression, expectedExpression, file,
                                  line);
}

}  // namespace QTest
