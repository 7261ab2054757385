#pragma once

#include <unistd.h>

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

namespace fm::fuzz {

// A fuzz invariant that does not hold: the condition, where it is checked and the values it was
// about. The fuzz targets and the corpus replay among the unit tests share the checks, so a
// check reports rather than ends the process; the fuzz target ends it.
class InvariantBroken : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A value as a broken invariant shows it: text quoted, with its control bytes and those past
// ASCII as \xNN and cut after its first bytes; numbers as such; nothing as "nothing".
inline std::string shown(const std::string& text) {
    constexpr std::size_t kShownBytes = 200;
    std::string quoted = "'";
    for (std::size_t i = 0; i < text.size() && i < kShownBytes; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02x", byte);
        quoted += byte < 0x20 || byte >= 0x7f ? std::string(escape) : std::string(1, text[i]);
    }
    quoted += "'";
    return text.size() > kShownBytes ? quoted + "... (" + std::to_string(text.size()) + " bytes)"
                                     : quoted;
}

inline std::string shown(char byte) {
    return shown(std::string(1, byte));
}

inline std::string shown(std::integral auto number) {
    return std::to_string(number);
}

template <typename T>
std::string shown(const std::optional<T>& value) {
    return value ? shown(*value) : "nothing";
}

template <typename T, std::size_t N>
std::string shown(const std::array<T, N>& values) {
    std::string list;
    for (const auto& value : values) {
        list += (list.empty() ? "" : ", ") + shown(value);
    }
    return "{" + list + "}";
}

// The values given, as shown() shows them, one after the other.
template <typename... Values>
std::string shownAll(const Values&... values) {
    std::string all;
    ((all += (all.empty() ? "" : ", ") + shown(values)), ...);
    return all;
}

// The two sides of an equality that does not hold, as shown() shows them.
template <typename Actual, typename Expected>
std::string comparison(const Actual& actual, const Expected& expected) {
    return "actual " + shown(actual) + ", expected " + shown(expected);
}

// Two texts from a little before where they part, which may lie far into them.
inline std::string comparison(const std::string& actual, const std::string& expected) {
    constexpr std::size_t kShownBefore = 40;
    const auto parting = static_cast<std::size_t>(
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
        actual.begin());
    const std::size_t from = parting > kShownBefore ? parting - kShownBefore : 0;
    return "parting at byte " + std::to_string(parting) + "; from byte " + std::to_string(from) +
           ", actual " + shown(actual.substr(from)) + ", expected " + shown(expected.substr(from));
}

[[noreturn]] inline void breakInvariant(const std::string& check, const char* file, int line,
                                        const std::string& values) {
    throw InvariantBroken(check + " (" + file + ":" + std::to_string(line) + "), " + values);
}

// Requires `condition`, naming the values it is about when it does not hold.
#define FM_REQUIRE(condition, ...)                                                     \
    do {                                                                               \
        if (!(condition)) {                                                            \
            ::fm::fuzz::breakInvariant(                                                \
                #condition, __FILE__, __LINE__,                                        \
                std::string(#__VA_ARGS__) + ": " + ::fm::fuzz::shownAll(__VA_ARGS__)); \
        }                                                                              \
    } while (false)

// Requires the two to be equal, showing both when they are not.
#define FM_REQUIRE_EQUAL(actual, expected)                                            \
    do {                                                                              \
        const auto& fmActual = (actual);                                              \
        const auto& fmExpected = (expected);                                          \
        if (!(fmActual == fmExpected)) {                                              \
            ::fm::fuzz::breakInvariant(#actual " == " #expected, __FILE__, __LINE__,  \
                                       ::fm::fuzz::comparison(fmActual, fmExpected)); \
        }                                                                             \
    } while (false)

// Checks one input, using `folder` for the files it needs.
using Check = void (*)(const std::string& bytes, const std::filesystem::path& folder);

// A folder of this process's own in memory, where a flush to disk costs nothing.
inline const std::filesystem::path& scratch() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        auto path = base / ("fm-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// The body of LLVMFuzzerTestOneInput: a broken invariant stops the run, so that libFuzzer
// keeps the input that broke it.
inline int runFuzzInput(Check check, const std::uint8_t* data, std::size_t size) {
    try {
        check(std::string(reinterpret_cast<const char*>(data), size), scratch());
    } catch (const InvariantBroken& broken) {
        std::fprintf(stderr, "invariant broken: %s\n", broken.what());
        std::abort();
    }
    return 0;
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace fm::fuzz
