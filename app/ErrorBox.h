#pragma once

#include <QString>

namespace fm {

// The program's name: the caption of its message boxes and its application name.
inline constexpr char kApplicationTitle[] = "FM";

// The message as the box shows it: a full stop is appended when the last character's code lies
// above that of the full stop, so "File not found" gains one and "denied." or "value'" do not.
QString withFullStop(const QString& message);

// The standard error box: modal, caption "FM", stop icon, one OK button. The text is also
// written to standard error as one line "FM: <text>".
void showError(const QString& message);

}  // namespace fm
