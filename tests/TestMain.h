#pragma once

#include <QObject>

#include <memory>

// Included here, so that every test class shows the values of a failed comparison alike.
#include "tests/ComparedValues.h"

namespace fm::test {

enum class Needs { Core, Widgets };

// Makes a test class known to the test program, which runs the one named on its command line.
bool registerTest(const char* name, std::unique_ptr<QObject> (*make)(), Needs needs);

}  // namespace fm::test

#define FM_TEST(Class, needs)                                                       \
    static const bool registered##Class = ::fm::test::registerTest(                 \
        #Class, [] { return std::unique_ptr<QObject>(std::make_unique<Class>()); }, \
        ::fm::test::Needs::needs)
