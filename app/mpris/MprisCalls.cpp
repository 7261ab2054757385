/*
 * Decides whether a call that came over the session bus may go ahead, does its action at once or
 * on a later turn of the event loop, and sends the reply itself. An action that must wait goes
 * into a first-in, first-out queue, from which each timer turn takes one entry. Queued calls are
 * checked against the panel's state on arrival and again at their turn, as that state may change
 * while they wait. Once refusal is switched on, what still waits is refused too.
 */
#include "app/mpris/MprisCalls.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QTimer>

#include <stdexcept>
#include <utility>

#include "app/process/ActionDispatch.h"
#include "app/process/EndOfPanel.h"
#include "panel/Panel.h"

namespace fm {

namespace {

using Refusal = MprisCalls::Refusal;

QDBusMessage refused(const QDBusMessage& call, const Refusal& refusal) {
    return call.createErrorReply(
        QStringLiteral("org.mpris.MediaPlayer2.fm.Error.%1").arg(refusal.reason), refusal.text);
}

constexpr Refusal kEnded{"Ended", "The panel is ending"};

// The order decides which reason a caller gets: a panel that has ended says so even while a
// message shows or memory mode is on.
std::optional<Refusal> refusalOf(const Panel& panel, const ActionDispatch& dispatch,
                                 MprisCalls::Kind kind) {
    using Kind = MprisCalls::Kind;
    if (panel.ended()) {
        return kEnded;
    }
    // Reads, and calls that reach the message itself, still pass while it shows.
    if (dispatch.showingFailure() && kind != Kind::ReachesMessage && kind != Kind::Reads) {
        return Refusal{"Busy", "The panel is showing a message; answer it first"};
    }
    if (panel.memoryMode() && kind == Kind::Recalls) {
        return Refusal{"MemoryMode",
                       "Memory mode is on: the preset buttons store the station shown, and Next "
                       "and Previous only recall"};
    }
    return std::nullopt;
}

}  // namespace

MprisCalls::MprisCalls(const QDBusContext& context, const Panel& panel,
                       const ActionDispatch& dispatch, EndOfPanel& end, QObject* parent)
    : QObject(parent), context_(context), panel_(panel), dispatch_(dispatch), end_(end) {}

std::optional<MprisCalls::Refusal> MprisCalls::refusalNow(Kind kind) const {
    if (leaving_) {
        return kEnded;
    }
    // A signal that waits behind this call and a thousand more ends the panel before any of them.
    end_.takePendingSignal();
    return refusalOf(panel_, dispatch_, kind);
}

void MprisCalls::run(const Pending& pending) {
    const auto answer = [&pending](const QDBusMessage& reply) {
        // An entry from queueForSet() carries no call, so neither its refusal nor its success
        // sends anything.
        if (pending.call) {
            QDBusConnection::sessionBus().send(reply);
        }
    };
    if (const auto refusal = refusalNow(pending.kind)) {
        return answer(pending.call ? refused(*pending.call, *refusal) : QDBusMessage());
    }
    // What the action throws on this path goes on to the caller of run(), ahead of any reply.
    if (!pending.answersFailure) {
        pending.action();
        return answer(pending.call ? pending.call->createReply() : QDBusMessage());
    }
    // The caller shows the failure: this is its dispatch point.
    std::optional<QString> failure;
    try {
        pending.action();
    } catch (const std::runtime_error& error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    // Only queueAnswering() asks for failures to be answered, and it stores the call, so the call
    // is there to dereference.
    answer(failure
               ? pending.call->createErrorReply("org.mpris.MediaPlayer2.fm.Error.Failed", *failure)
               : pending.call->createReply());
}

void MprisCalls::runNow(Kind kind, const std::function<void()>& action) {
    // Keeps QtDBus from sending its own reply when the slot returns; run() sends the only one.
    context_.setDelayedReply(true);
    run({context_.message(), kind, action});
}

void MprisCalls::answerNow(Kind kind, const std::function<QVariant()>& read) {
    context_.setDelayedReply(true);
    const QDBusMessage call = context_.message();
    const auto refusal = refusalNow(kind);
    // read() is evaluated only when nothing refuses the call.
    QDBusConnection::sessionBus().send(refusal ? refused(call, *refusal)
                                               : call.createReply(read()));
}

void MprisCalls::refuseArguments(const QString& why) {
    context_.setDelayedReply(true);
    QDBusConnection::sessionBus().send(
        context_.message().createErrorReply(QDBusError::InvalidArgs, why));
}

void MprisCalls::queue(Kind kind, std::function<void()> action) {
    queueCall({context_.message(), kind, std::move(action)});
}

void MprisCalls::queueAnswering(Kind kind, std::function<void()> action) {
    queueCall({context_.message(), kind, std::move(action), true});
}

void MprisCalls::queueCall(Pending pending) {
    context_.setDelayedReply(true);
    if (const auto refusal = refusalNow(pending.kind)) {
        QDBusConnection::sessionBus().send(refused(*pending.call, *refusal));
        return;
    }
    enqueue(std::move(pending));
}

void MprisCalls::queueForSet(Kind kind, std::function<void()> action) {
    if (!refusalNow(kind)) {
        enqueue({std::nullopt, kind, std::move(action)});
    }
}

void MprisCalls::enqueue(Pending pending) {
    pending_.push_back(std::move(pending));
    // One turn is due whenever calls wait.
    if (pending_.size() == 1) {
        QTimer::singleShot(0, this, &MprisCalls::runNext);
    }
}

void MprisCalls::refuseFromNowOn() {
    // Set before the loop, so that run() refuses each waiting entry instead of doing its action.
    leaving_ = true;
    for (const Pending& waiting : std::exchange(pending_, {})) {
        run(waiting);
    }
}

void MprisCalls::runNext() {
    // refuseFromNowOn() may have emptied the queue after this turn was set.
    if (pending_.empty()) {
        return;
    }
    const Pending next = std::move(pending_.front());
    pending_.pop_front();
    // The next turn is set before the action runs, so the rest still get theirs if it throws. With
    // three waiting, this turn takes one and sets a turn for the other two; with one, the queue is
    // empty and the next enqueue() sets its own.
    if (!pending_.empty()) {
        QTimer::singleShot(0, this, &MprisCalls::runNext);
    }
    run(next);
}

}  // namespace fm
