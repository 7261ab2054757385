// Sends COUNT calls of one method to a bus name without waiting for any reply, as fast as the
// bus takes them:
//   fm_bus_flood NAME INTERFACE METHOD COUNT [--replies]
// Without --replies the calls ask for no reply, and it ends once the bus daemon has every call,
// which then waits in the panel's queue. With --replies it prints "sent" once the bus daemon has
// every call, then waits for every reply and prints how many came of each kind, one
// "KIND COUNT" line each, sorted: "ok" for a reply, else the D-Bus error's name.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QMap>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace {

constexpr int kUsage = 2;

QString kindOf(const QDBusPendingCall& call) {
    return call.isError() ? call.error().name() : QStringLiteral("ok");
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const bool replies = arguments.size() == 6 && arguments[5] == "--replies";
    bool countGiven = false;
    const int count = arguments.value(4).toInt(&countGiven);
    if ((arguments.size() != 5 && !replies) || !countGiven || count < 1) {
        std::fprintf(stderr, "usage: fm_bus_flood NAME INTERFACE METHOD COUNT [--replies]\n");
        return kUsage;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fm_bus_flood: no session bus\n");
        return 1;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
        arguments[1], "/org/mpris/MediaPlayer2", arguments[2], arguments[3]);
    // A call that asks for a reply leaves a pending call behind, which the connection's thread
    // completes as its reply comes: thousands of them, torn down while the process ends and
    // their replies still come in, crashed the client now and then.
    std::vector<QDBusPendingCall> calls;
    for (int i = 0; i < count; ++i) {
        if (replies) {
            calls.push_back(bus.asyncCall(call, 600'000));
        } else {
            bus.send(call);
        }
    }
    // The bus daemon answers in order: once this comes back, it has taken every call before it.
    bus.interface()->isServiceRegistered(arguments[1]);
    if (!replies) {
        return 0;
    }
    std::printf("sent\n");
    std::fflush(stdout);
    QMap<QString, int> kinds;
    for (QDBusPendingCall& pending : calls) {
        pending.waitForFinished();
        ++kinds[kindOf(pending)];
    }
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it) {
        std::printf("%s %d\n", qPrintable(it.key()), it.value());
    }
    return 0;
}
