#pragma once

#include <QCoreApplication>
#include <QObject>

#include <memory>

// Included here, so that every test class shows the values of a failed comparison alike.
#include "tests/support/ComparedValues.h"

namespace fm::test {

// Makes a test class known to the test program, which runs the one named on its command line.
bool registerTest(const char* name, std::unique_ptr<QObject> (*make)());

// The application object that the test program runs its classes under: a QCoreApplication,
// unless the program's window support asks for the one a window needs.
using ApplicationMaker = std::unique_ptr<QCoreApplication> (*)(int& argc, char** argv);
bool useApplication(ApplicationMaker make);

}  // namespace fm::test

#define FM_TEST(Class)                                              \
    static const bool registered##Class = ::fm::test::registerTest( \
        #Class, [] { return std::unique_ptr<QObject>(std::make_unique<Class>()); })
