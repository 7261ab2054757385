#include "app/window/ErrorBox.h"

#include <QMessageBox>

#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "app/process/StandardError.h"
#include "app/window/WindowIcon.h"

namespace fm {

namespace {

bool boxOpen = false;

void showBox(QMessageBox::Icon icon, const QString& message) {
    const QString text = tellStandardError(message);
    if (boxOpen) {
        return;
    }
    QMessageBox box(icon, kApplicationTitle, text, QMessageBox::Ok);
    // The application has no icon (main.cpp): each box, a window of its own, carries the panel's.
    box.setWindowIcon(windowIcon());
    boxOpen = true;
    box.exec();
    boxOpen = false;
}

}  // namespace

void showError(const QString& message) {
    showBox(QMessageBox::Critical, message);
}

void showNotice(const QString& message) {
    showBox(QMessageBox::Information, message);
}

bool messageShown() {
    return boxOpen;
}

void runReportingErrors(const std::function<void()>& action) {
    std::optional<QString> failure;
    try {
        action();
    } catch (const std::logic_error& error) {
        // Caught ahead of std::exception, its base class, whose handler would otherwise take it.
        writeStandardError("programming error: " + QString::fromLocal8Bit(error.what()));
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
