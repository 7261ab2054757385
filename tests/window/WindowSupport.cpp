/*
 * Gives the widget tests a shown window and an automatic answer to message boxes. The application
 * factory is registered during static initialisation, before any test runs. ShownWindow builds
 * folder, board, panel and form in that order, each resting on the one before. A MessageBoxWatcher
 * must exist before the tested code opens a box, whose modal loop would otherwise wait for a user.
 */
#include "tests/window/WindowSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <memory>
#include <utility>

#include "tests/support/TestMain.h"

namespace fm::test {

namespace {

// The window's tests run under the application object that a window needs, on the offscreen
// platform unless another is chosen.
const bool widgetsApplication = useApplication([](int& argc, char** argv) {
    // QApplication picks its platform while it is constructed, so the variable must be set first;
    // an empty value counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    return std::unique_ptr<QCoreApplication>(std::make_unique<QApplication>(argc, argv));
});

// Before the board: the folder must hold the file and the journal by the time they are read.
std::string seeded(const WorkFolder& folder, const QList<int>& presets,
                   const QStringList& journal) {
    folder.write("data.ctf", presetBytes(presets));
    folder.seedJournal(journal);
    return folder.journalPath().toStdString();
}

}  // namespace

ShownWindow::ShownWindow(const QList<int>& presets, const QStringList& journal,
                         fm::Stations stations)
    : board(seeded(folder, presets, journal)),
      panel(board, fm::kPresetFileName, std::move(stations)),
      form(panel) {
    form.show();
    require(QTest::qWaitForWindowExposed(&form), "the window was never exposed");
    // Taken after exposure, so that the writes of start-up belong to the baseline.
    journalAtStart = folder.journal();
}

MessageBoxWatcher::MessageBoxWatcher() {
    qApp->installEventFilter(this);
}

MessageBoxWatcher::MessageBoxWatcher(std::function<void()> whileShown)
    : whileShown_(std::move(whileShown)) {
    qApp->installEventFilter(this);
}

MessageBoxWatcher::~MessageBoxWatcher() {
    qApp->removeEventFilter(this);
}

QStringList MessageBoxWatcher::texts() const {
    QStringList all;
    for (const auto& box : seen) {
        all << box.text;
    }
    return all;
}

bool MessageBoxWatcher::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box && event->type() == QEvent::Show) {
        seen.append({box->windowTitle(), box->text(), box->icon(),
                     static_cast<int>(box->standardButtons())});
        // Emptied as it is taken, so a second box, even one opened by the callback itself, is only
        // answered.
        const auto whileShown = std::exchange(whileShown_, {});
        // The show event comes before the box waits for input, so the click is queued; with the
        // box as context, it is dropped if the box is destroyed first.
        QMetaObject::invokeMethod(
            box,
            [box, whileShown] {
                if (whileShown) {
                    whileShown();
                }
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace fm::test
