#pragma once

#include <QString>

namespace fm {

// The program's name: the caption of its message boxes, its application name, and the start of
// each of its lines on standard error.
inline constexpr char kApplicationTitle[] = "FM";

// The message as the box shows it: a full stop is appended when the last character's code lies
// above that of the full stop, so "File not found" gains one and "denied." or "value'" do not.
QString withFullStop(const QString& message);

// Writes `text` to standard error as one line "FM: <text>". Every line of the program's own goes
// through here.
void writeStandardError(const QString& text);

// Writes the message as the box shows it to standard error, and returns that text.
QString tellStandardError(const QString& message);

}  // namespace fm
