#pragma once

namespace fm {

// The statuses the program ends with, on every way out.
inline constexpr int kExitSuccess = 0;
// The port could not be had, or the radio could not be switched off at the end.
inline constexpr int kExitFailure = 1;
// A command line, environment or settings file that the program cannot take.
inline constexpr int kUsageError = 2;

// Ended by signal `number`, as a shell reports it.
constexpr int exitStatusOfSignal(int number) {
    return 128 + number;
}

}  // namespace fm
