/*
 * Completes a message with a full stop where it needs one, then reports it twice: on standard
 * error first, so the line is out while the box waits.
 */
#include "ErrorBox.h"

#include <QMessageBox>

#include <cstdio>

namespace fm {

QString withFullStop(const QString& message) {
    if (!message.isEmpty() && message.back() > QChar('.')) {
        return message + '.';
    }
    return message;
}

void showError(const QString& message) {
    const QString text = withFullStop(message);
    std::fprintf(stderr, "%s: %s\n", kApplicationTitle, text.toLocal8Bit().constData());
    QMessageBox box(QMessageBox::Critical, kApplicationTitle, text, QMessageBox::Ok);
    box.exec();
}

}  // namespace fm
