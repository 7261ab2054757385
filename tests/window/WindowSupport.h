#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

#include "app/window/TForm1.h"
#include "panel/Panel.h"
#include "port/simulated/SimulatedBoard.h"
#include "tests/support/TestSupport.h"

namespace fm::test {

// The widget tests' fixture: a fresh working folder holding `presets` as data.ctf, the
// simulated board journaled there from `journal`, and a shown window on it, with the journal as
// its start-up left it.
struct ShownWindow {
    explicit ShownWindow(const QList<int>& presets, const QStringList& journal = {},
                         fm::Stations stations = {});

    WorkFolder folder;
    fm::SimulatedBoard board;
    fm::Panel panel;
    TForm1 form;
    QStringList journalAtStart;
};

// Answers every message box with OK as soon as it shows, and keeps what each one said.
class MessageBoxWatcher final : public QObject {
    Q_OBJECT
public:
    struct Seen {
        QString title;
        QString text;
        int icon;
        int buttons;
    };

    MessageBoxWatcher();
    // Runs `whileShown` in the first box's own event loop, as code that runs while a box waits
    // does, and answers the box when it returns, whether its checks passed or not.
    explicit MessageBoxWatcher(std::function<void()> whileShown);
    ~MessageBoxWatcher() override;

    QList<Seen> seen;
    QStringList texts() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> whileShown_;
};

}  // namespace fm::test
