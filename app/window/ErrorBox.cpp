#include "app/window/ErrorBox.h"

#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace fm {

namespace {

bool boxOpen = false;

}  // namespace

QString withFullStop(const QString& message) {
    if (!message.isEmpty() && message.back() > QChar('.')) {
        return message + '.';
    }
    return message;
}

QString tellStandardError(const QString& message) {
    const QString text = withFullStop(message);
    std::fprintf(stderr, "%s: %s\n", kApplicationTitle, text.toLocal8Bit().constData());
    return text;
}

void showError(const QString& message) {
    const QString text = tellStandardError(message);
    if (boxOpen) {
        return;
    }
    QMessageBox box(QMessageBox::Critical, kApplicationTitle, text, QMessageBox::Ok);
    boxOpen = true;
    box.exec();
    boxOpen = false;
}

bool messageShown() {
    return boxOpen;
}

void runReportingErrors(const std::function<void()>& action) {
    std::optional<QString> failure;
    try {
        action();
    } catch (const std::logic_error& error) {
        std::fprintf(stderr, "%s: programming error: %s\n", kApplicationTitle, error.what());
        std::abort();
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    // Outside the handler: the box runs an event loop of its own.
    if (failure) {
        showError(*failure);
    }
}

}  // namespace fm
