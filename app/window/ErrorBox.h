#pragma once

#include <QString>

#include <functional>

namespace fm {

// The program's name: the caption of its message boxes and its application name.
inline constexpr char kApplicationTitle[] = "FM";

// The message as the box shows it: a full stop is appended when the last character's code lies
// above that of the full stop, so "File not found" gains one and "denied." or "value'" do not.
QString withFullStop(const QString& message);

// Writes the message as the box shows it to standard error, as one line "FM: <text>", and
// returns that text.
QString tellStandardError(const QString& message);

// The standard error box: modal, caption "FM", stop icon, one OK button. The text is also
// written to standard error as one line "FM: <text>". One box at a time: while one is open, a
// further message goes to standard error alone, so that boxes never pile up inside each other.
void showError(const QString& message);

// Whether a message box is open, its event loop running under whatever called it.
bool messageShown();

// Runs `action` and shows the failure it raises in the standard error box, after which the
// program carries on. A programming error (std::logic_error) is no failure of the user's world:
// it ends the program with its message instead of asking the user to click it away.
void runReportingErrors(const std::function<void()>& action);

}  // namespace fm
