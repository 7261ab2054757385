#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <string>

#include "Port.h"
#include "SimulatedBoard.h"
#include "TForm1.h"

class QMessageBox;

namespace fm::test {

// A board that can be unplugged while the panel runs: while `unplugged`, every write fails as
// ppdev's would; reads give 0.
class UnpluggedPort final : public fm::Port {
public:
    std::uint8_t read(fm::Register) override { return 0; }
    void write(fm::Register reg, std::uint8_t) override;
    bool unplugged = false;
};

// A fresh folder that is the working directory for the life of the object, with a journal
// path for the simulated board inside it.
class WorkFolder {
public:
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    QString root() const { return dir_.path(); }
    QString path(const QString& name) const;
    QString journalPath() const { return path("port.journal"); }

    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;
    QStringList journal() const;
    void seedJournal(const QStringList& lines) const;

private:
    QTemporaryDir dir_;
    QString previous_;
};

// The widget tests' fixture: a fresh working folder holding `presets` as data.ctf, the
// simulated board journaled there from `journal`, and a shown window on it, with the journal as
// its start-up left it.
struct ShownWindow {
    ShownWindow(const QList<int>& presets, const QStringList& journal);

    WorkFolder folder;
    fm::SimulatedBoard board;
    TForm1 form;
    QStringList journalAtStart;
};

// The presets as the file holds them, nine values.
QByteArray presetBytes(const QList<int>& values);

// The message of the exception that `body` raises, or "" when it raises none.
QString errorOf(const std::function<void()>& body);

// What `body` wrote to standard error.
QByteArray standardErrorOf(const std::function<void()>& body);

// Lets this process's address space grow by `bytes` at most from what it uses now (whatever a
// sanitizer has reserved already), so that a runaway allocation fails fast. For a child process.
void capAddressSpaceGrowth(std::size_t bytes);

// Runs `body` in a child process, as an ordinary user if asked (nobody, when the tests run as
// root, for file modes mean nothing to root), and returns what the child reported: what `body`
// returned, or the message of the exception it raised.
std::string childReport(const std::function<std::string()>& body, bool asOrdinaryUser = false);
// The same for a body that returns nothing: "ok" when it raised nothing.
std::string inChildProcess(const std::function<void()>& body, bool asOrdinaryUser = false);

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
    ~MessageBoxWatcher() override;

    QList<Seen> seen;
    QStringList texts() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace fm::test
