#pragma once

#include <QDBusMessage>
#include <QObject>

#include <deque>
#include <functional>
#include <optional>

class QDBusContext;

namespace fm {

class ActionDispatch;
class EndOfPanel;
class Panel;

// The method calls that reach the panel from the bus, each answered by itself: refused at once,
// with a D-Bus error "org.mpris.MediaPlayer2.fm.Error.<reason>", or run and then answered.
// Calls that act on the port wait their turn in a queue of their own, one a turn of the event
// loop, so that the window, a close and a signal are never stuck behind a flood of them; each is
// looked at again when its turn comes. Property reads never come here: they are answered
// whatever the panel is doing.
class MprisCalls final : public QObject {
    Q_OBJECT
public:
    enum class Kind {
        // Raise, Activate and Quit, which reach a message box that waits for the user: Raise and
        // Activate bring it to the front, Quit ends the panel from inside its loop.
        ReachesMessage,
        // Refused while a message box is open: a call that failed would open a box inside it.
        Acts,
        // Next and Previous: the media keys only ever recall a preset, so they are refused in
        // memory mode, where a preset button stores, too.
        Recalls,
        // Reads of the state, answered whatever the panel is doing, as properties are.
        Reads,
    };

    // `context` is the object registered on the bus, whose context holds the call being made;
    // `dispatch` tells whether a message box is open.
    MprisCalls(const QDBusContext& context, const Panel& panel, const ActionDispatch& dispatch,
               EndOfPanel& end, QObject* parent);

    // Why a call is refused: the error's last name and its text.
    struct Refusal {
        const char* reason;
        const char* text;
    };

    // Runs `action` for the call being made, unless the call is refused.
    void runNow(Kind kind, const std::function<void()>& action);
    // Queues `action` for the call being made, unless the call is refused.
    void queue(Kind kind, std::function<void()> action);
    // Queues `action` for a property's set, which the bus answers by itself: where it would be
    // refused, now or in its turn, it is dropped, as a refused call does nothing.
    void queueForSet(Kind kind, std::function<void()> action);
    // Queues `action` as queue() does, for a caller that waits to hear how it went: what the
    // action raises goes back to it as the error "org.mpris.MediaPlayer2.fm.Error.Failed".
    void queueAnswering(Kind kind, std::function<void()> action);
    // Answers the call being made with what `read` gives, unless the call is refused.
    void answerNow(Kind kind, const std::function<QVariant()>& read);
    // Refuses the call being made for its arguments, with the D-Bus error InvalidArgs.
    void refuseArguments(const QString& why);

    // The service is leaving the bus: the calls that wait, and every call from now on, are
    // refused as the panel's end refuses them, whatever the panel is doing.
    void refuseFromNowOn();

private:
    struct Pending {
        // The call to answer; none for a property's set.
        std::optional<QDBusMessage> call;
        Kind kind;
        std::function<void()> action;
        bool answersFailure = false;
    };

    std::optional<Refusal> refusalNow(Kind kind) const;
    // Queues the call being made, unless it is refused now.
    void queueCall(Pending pending);
    void enqueue(Pending pending);
    // Runs the action unless the call is refused now, and answers the call.
    void run(const Pending& pending);
    void runNext();

    const QDBusContext& context_;
    const Panel& panel_;
    const ActionDispatch& dispatch_;
    EndOfPanel& end_;
    std::deque<Pending> pending_;
    bool leaving_ = false;
};

}  // namespace fm
