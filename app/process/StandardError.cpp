/*
 * Formats messages and writes them to standard error in the locale's 8-bit encoding.
 */
#include "app/process/StandardError.h"

#include <cstdio>

namespace fm {

QString withFullStop(const QString& message) {
    // The empty check must come first, as back() needs at least one character.
    if (!message.isEmpty() && message.back() > QChar('.')) {
        return message + '.';
    }
    return message;
}

void writeStandardError(const QString& text) {
    std::fprintf(stderr, "%s: %s\n", kApplicationTitle, text.toLocal8Bit().constData());
}

QString tellStandardError(const QString& message) {
    const QString text = withFullStop(message);
    writeStandardError(text);
    return text;
}

}  // namespace fm
