#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace fm::fuzz {

// A fuzz invariant that does not hold: the condition and where it is checked. The fuzz targets
// and the corpus replay among the unit tests share the checks, so a check reports rather than
// ends the process; the fuzz target ends it.
class InvariantBroken : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

#define FM_REQUIRE(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            throw ::fm::fuzz::InvariantBroken(std::string(#condition) + " (" + __FILE__ + ":" + \
                                              std::to_string(__LINE__) + ")");                  \
        }                                                                                       \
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
