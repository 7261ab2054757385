#include "tests/support/TestMain.h"

#include <QCoreApplication>
#include <QTest>

#include <cxxabi.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

namespace fm::test {

namespace {

using TestMaker = std::unique_ptr<QObject> (*)();

std::map<std::string, TestMaker>& tests() {
    static std::map<std::string, TestMaker> all;
    return all;
}

ApplicationMaker& applicationMaker() {
    static ApplicationMaker make = [](int& argc, char** argv) {
        return std::make_unique<QCoreApplication>(argc, argv);
    };
    return make;
}

// The exit status that ends a run under a locale the machine does not have, where a pass would
// prove nothing: 77 (skipped), or 1 when FM_REQUIRE_LOCALE says the run must happen; 0 to go on.
int checkLocale() {
    const QByteArray wanted = qgetenv("FM_TEST_LOCALE");
    // The application object has set the locale from the environment by now.
    if (wanted.isEmpty() || wanted == std::setlocale(LC_MESSAGES, nullptr)) {
        return 0;
    }
    std::fprintf(stderr, "SKIPPED: the locale %s is not installed\n", wanted.constData());
    return qEnvironmentVariableIsEmpty("FM_REQUIRE_LOCALE") ? 77 : 1;
}

// "fm::PortError" for the type that the compiler names "N2fm9PortErrorE".
std::string typeName(const std::type_info& type) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return name ? name.get() : type.name();
}

// Qt Test reports an exception that escapes a test function as "Caught unhandled exception"
// alone, ends the run and throws it on; what it says is what tells the failure.
int runReportingExceptions(QObject* test, int argc, char* argv[]) {
    try {
        return QTest::qExec(test, argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "FAIL!  : %s: the unhandled exception above: %s: %s\n",
                     test->metaObject()->className(), typeName(typeid(error)).c_str(),
                     error.what());
        return 1;
    }
}

}  // namespace

bool registerTest(const char* name, std::unique_ptr<QObject> (*make)()) {
    tests().emplace(name, make);
    return true;
}

bool useApplication(ApplicationMaker make) {
    applicationMaker() = make;
    return true;
}

}  // namespace fm::test

// fm_tests CLASS [Qt Test options]
int main(int argc, char* argv[]) {
    const auto& tests = fm::test::tests();
    const auto found = argc > 1 ? tests.find(argv[1]) : tests.end();
    if (found == tests.end()) {
        std::fprintf(stderr, "usage: %s CLASS [Qt Test options]; classes:\n", argv[0]);
        for (const auto& [name, make] : tests) {
            std::fprintf(stderr, "  %s\n", name.c_str());
        }
        return 2;
    }
    // Qt Test reads the options after the class name as its own.
    argv[1] = argv[0];
    --argc;
    ++argv;
    const auto application = fm::test::applicationMaker()(argc, argv);
    QCoreApplication::setApplicationName("FM");
    if (const int status = fm::test::checkLocale()) {
        return status;
    }
    const auto test = found->second();
    return fm::test::runReportingExceptions(test.get(), argc, argv);
}
