#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <stdexcept>

#include "app/command/ActionTable.h"
#include "app/command/PanelProxy.h"
#include "app/mpris/MprisService.h"
#include "app/process/ActionDispatch.h"
#include "app/process/BusNames.h"
#include "app/process/EndOfPanel.h"
#include "app/process/ExitStatus.h"
#include "panel/Panel.h"
#include "port/simulated/SimulatedBoard.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestSupport.h"

using fm::test::presetBytes;
using fm::test::WorkFolder;

namespace {

// The dispatch point as the bus service meets it, with no window behind it: it runs each action
// and keeps what the action raised, and says that a failure is shown while `showing` is set.
class KeepingDispatch final : public fm::ActionDispatch {
public:
    void run(const std::function<void()>& action) override {
        ++runs;
        try {
            action();
        } catch (const std::exception& error) {
            failures << error.what();
        }
    }
    bool showingFailure() const override { return showing; }

    int runs = 0;
    QStringList failures;
    bool showing = false;
};

// The activation tokens that the requests to raise the window carried, in order.
QStringList tokensOf(const QSignalSpy& raised) {
    QStringList tokens;
    for (const QVariantList& request : raised) {
        tokens << request.value(0).toString();
    }
    return tokens;
}

}  // namespace

// The media-player adaptors on a session bus of the test's own, with a Panel and a dispatch
// point but no window: what reaches the panel, and Raise, Activate and Quit as requests for
// others.
class MprisAdaptorTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void callsRunThroughTheDispatch();
    void raiseAndQuitAreRequests();
    void callsWaitOutAShownFailure();
    void panelInterfaceAnswersWithItsFailure();
    void activateHandsOnWhatAWaylandRequestCarries_data();
    void activateHandsOnWhatAWaylandRequestCarries();
    void activateUnderAFloodAndAtTheEnd();
    void argumentsAtTheirBounds_data();
    void argumentsAtTheirBounds();
    void offAfterZeroCancelsATimer();
    void aFloodRunsAndIsAnsweredInOrder();
    void aSignalEndsTheCallsThatWait();
    void aSecondSignalKeepsTheFirstOnesEnd();
    void callsOnTheWayAtTheEndAreRefused_data();
    void callsOnTheWayAtTheEndAreRefused();
    void publishedInterfacesAreTheCheckedInOnes_data();
    void publishedInterfacesAreTheCheckedInOnes();
    void everyActionCallsItsMethod_data();
    void everyActionCallsItsMethod();

private:
    // A call of `method` of `interface`, not waited for.
    QDBusPendingCall callOf(const char* interface, const QString& method,
                            const QVariantList& arguments = {});
    // The reply to `method` of `interface`, once it has come.
    QDBusMessage replyTo(const char* interface, const QString& method,
                         const QVariantList& arguments = {});
    // The D-Bus error name of the reply to `method` of `interface`, "" for a plain reply.
    QString errorOf(const char* interface, const QString& method);
    // The D-Bus error names of the replies to `calls`, "" for a plain reply, once all have come.
    static QStringList errorsOf(const QList<QDBusPendingCall>& calls);

    std::unique_ptr<WorkFolder> folder_;
    std::unique_ptr<fm::SimulatedBoard> board_;
    std::unique_ptr<fm::Panel> panel_;
    std::unique_ptr<fm::EndOfPanel> end_;
    KeepingDispatch dispatch_;
    std::unique_ptr<fm::MprisService> service_;
    std::unique_ptr<QDBusConnection> client_;
};

void MprisAdaptorTest::init() {
    // An init that failed left its fixture without a cleanup: it goes first, in order, for the
    // service must not outlive the panel it listens to.
    cleanup();
    folder_ = std::make_unique<WorkFolder>();
    folder_->write("data.ctf", presetBytes({10, 20, 30, 40, 50, 60, 70, 80, 90}));
    folder_->seedJournal({"write 0x378 128"});
    board_ = std::make_unique<fm::SimulatedBoard>(folder_->journalPath().toStdString());
    panel_ = std::make_unique<fm::Panel>(*board_);
    panel_->startUp();
    end_ = std::make_unique<fm::EndOfPanel>();
    end_->watch(*panel_);
    dispatch_ = KeepingDispatch();
    service_ = std::make_unique<fm::MprisService>(*panel_, dispatch_, *end_);
    client_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "client"));
    QVERIFY2(client_->isConnected(), "no session bus: run under dbus-run-session");
    QTRY_VERIFY(client_->interface()->isServiceRegistered(fm::kMprisBusName));
}

void MprisAdaptorTest::cleanup() {
    client_.reset();
    QDBusConnection::disconnectFromBus("client");
    service_.reset();
    end_.reset();
    panel_.reset();
    board_.reset();
    folder_.reset();
}

QDBusPendingCall MprisAdaptorTest::callOf(const char* interface, const QString& method,
                                          const QVariantList& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(fm::kMprisBusName, fm::kMprisObjectPath, interface, method);
    message.setArguments(arguments);
    return client_->asyncCall(message);
}

QDBusMessage MprisAdaptorTest::replyTo(const char* interface, const QString& method,
                                       const QVariantList& arguments) {
    const QDBusPendingCall call = callOf(interface, method, arguments);
    fm::test::require(QTest::qWaitFor([&] { return call.isFinished(); }),
                      "no reply came to " + method);
    return call.reply();
}

QString MprisAdaptorTest::errorOf(const char* interface, const QString& method) {
    const QDBusMessage reply = replyTo(interface, method);
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString();
}

QStringList MprisAdaptorTest::errorsOf(const QList<QDBusPendingCall>& calls) {
    // The calls that wait run one a turn of the event loop, and the wait turns it every 10 ms:
    // the bound leaves room for a machine busy with other tests.
    constexpr int kBoundMs = 60'000;
    fm::test::require(QTest::qWaitFor(
                          [&] {
                              return std::all_of(
                                  calls.cbegin(), calls.cend(),
                                  [](const auto& call) { return call.isFinished(); });
                          },
                          kBoundMs),
                      "not every call was answered");
    QStringList errors;
    for (const QDBusPendingCall& call : calls) {
        errors << call.error().name();
    }
    return errors;
}

void MprisAdaptorTest::callsRunThroughTheDispatch() {
    const QStringList started = folder_->journal();
    QCOMPARE(errorOf(fm::kMprisPlayerInterface, "Pause"), "");
    QCOMPARE(errorOf(fm::kMprisPlayerInterface, "Next"), "");
    QCOMPARE(dispatch_.runs, 2);
    QCOMPARE(folder_->journal().mid(started.size()),
             (QStringList{"write 0x37a 2", "write 0x378 10"}));
    QCOMPARE(panel_->lastPressedPreset(), 1);

    // What an action raises goes to the dispatch point, and the call is still answered: the
    // recall is made, its save fails.
    QVERIFY(QFile::remove("data.ctf") && QDir().mkdir("data.ctf"));
    QCOMPARE(errorOf(fm::kMprisPlayerInterface, "Next"), "");
    QCOMPARE(dispatch_.failures.size(), 1);
    QCOMPARE(folder_->journal().last(), "write 0x378 20");
}

void MprisAdaptorTest::raiseAndQuitAreRequests() {
    QSignalSpy raised(service_.get(), &fm::MprisService::raiseRequested);
    QSignalSpy quit(service_.get(), &fm::MprisService::quitRequested);
    QCOMPARE(errorOf(fm::kMprisRootInterface, "Raise"), "");
    QCOMPARE(replyTo(fm::kPanelInterface, "Activate", {"launch-1"}).errorName(), "");
    QCOMPARE(replyTo(fm::kPanelInterface, "Activate", {""}).errorName(), "");
    // Raise comes with no token; a second launch gives the one its launcher had, or none.
    QCOMPARE(tokensOf(raised), (QStringList{"", "launch-1", ""}));
    QCOMPARE(errorOf(fm::kMprisRootInterface, "Quit"), "");
    QCOMPARE(quit.size(), 1);
    // Ending is for whoever listens to the request: the adaptors themselves end nothing.
    QVERIFY(!panel_->ended());
    QCOMPARE(dispatch_.runs, 0);
}

void MprisAdaptorTest::callsWaitOutAShownFailure() {
    dispatch_.showing = true;
    const QStringList started = folder_->journal();
    QCOMPARE(errorOf(fm::kMprisPlayerInterface, "PlayPause"),
             "org.mpris.MediaPlayer2.fm.Error.Busy");
    QCOMPARE(errorOf(fm::kMprisRootInterface, "Raise"), "");
    QSignalSpy raised(service_.get(), &fm::MprisService::raiseRequested);
    QCOMPARE(replyTo(fm::kPanelInterface, "Activate", {"launch-1"}).errorName(), "");
    QCOMPARE(tokensOf(raised), QStringList{"launch-1"});
    QCOMPARE(dispatch_.runs, 0);
    dispatch_.showing = false;
    QCOMPARE(errorOf(fm::kMprisPlayerInterface, "PlayPause"), "");
    QCOMPARE(folder_->journal().mid(started.size()), QStringList{"write 0x37a 2"});
}

void MprisAdaptorTest::panelInterfaceAnswersWithItsFailure() {
    const QStringList started = folder_->journal();
    QCOMPARE(replyTo(fm::kPanelInterface, "Preset", {3}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(replyTo(fm::kPanelInterface, "Preset", {10}).errorName(),
             "org.freedesktop.DBus.Error.InvalidArgs");
    QCOMPARE(replyTo(fm::kPanelInterface, "Tune", {0}).errorName(),
             "org.freedesktop.DBus.Error.InvalidArgs");
    QCOMPARE(replyTo(fm::kPanelInterface, "OffAfter", {-1}).errorName(),
             "org.freedesktop.DBus.Error.InvalidArgs");
    QCOMPARE(folder_->journal().mid(started.size()), QStringList{"write 0x378 30"});

    // The state is read while a failure is shown; an action waits, and what it raises goes
    // back to the caller, not to the dispatch point.
    dispatch_.showing = true;
    QCOMPARE(replyTo(fm::kPanelInterface, "Status").arguments().value(0).toString(),
             "radio=on\nposition=225\nstation=30\nfrequency=106.9\npreset=3\nname=Preset 3\n");
    QCOMPARE(replyTo(fm::kPanelInterface, "Off").errorName(),
             "org.mpris.MediaPlayer2.fm.Error.Busy");
    dispatch_.showing = false;
    QVERIFY(QFile::remove(folder_->journalPath()) && QDir().mkdir(folder_->journalPath()));
    const QDBusMessage failed = replyTo(fm::kPanelInterface, "Off");
    QCOMPARE(failed.errorName(), "org.mpris.MediaPlayer2.fm.Error.Failed");
    QVERIFY2(failed.errorMessage().startsWith(folder_->journalPath()),
             qPrintable(failed.errorMessage()));
    QCOMPARE(dispatch_.runs, 0);
}

void MprisAdaptorTest::activateHandsOnWhatAWaylandRequestCarries_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("handedOn");

    // A longer token would end the panel's connection to the compositor.
    QTest::newRow("4079 bytes") << QString(4079, 'x') << true;
    QTest::newRow("4080 bytes") << QString(4080, 'x') << false;
    QTest::newRow("4080 bytes in 2040 letters") << QString(2040, u'\u00e4') << false;
    QTest::newRow("what a shell or the environment would take apart")
        << "A=1; $(kill 0) `x` \"'\n*" << true;
}

// A token is the compositor's own: nothing is made of it, and nothing refused but what no
// Wayland request could carry.
void MprisAdaptorTest::activateHandsOnWhatAWaylandRequestCarries() {
    QFETCH(QString, token);
    QFETCH(bool, handedOn);
    QSignalSpy raised(service_.get(), &fm::MprisService::raiseRequested);
    QCOMPARE(replyTo(fm::kPanelInterface, "Activate", {token}).errorName(),
             handedOn ? "" : "org.freedesktop.DBus.Error.InvalidArgs");
    QCOMPARE(tokensOf(raised), handedOn ? QStringList{token} : QStringList{});
    QCOMPARE(dispatch_.runs, 0);
}

// A flood of calls is answered call by call, each handing on its own token; once the panel is
// ending, none is handed on.
void MprisAdaptorTest::activateUnderAFloodAndAtTheEnd() {
    constexpr int kFlood = 1000;
    QSignalSpy raised(service_.get(), &fm::MprisService::raiseRequested);
    QStringList tokens;
    QList<QDBusPendingCall> calls;
    for (int i = 0; i < kFlood; ++i) {
        tokens << QString::number(i);
        calls << callOf(fm::kPanelInterface, "Activate", {tokens.last()});
    }
    fm::test::require(QTest::qWaitFor([&] {
                          return std::all_of(calls.cbegin(), calls.cend(),
                                             [](const auto& call) { return call.isFinished(); });
                      }),
                      "not every call of the flood was answered");
    QStringList errors;
    for (const QDBusPendingCall& call : calls) {
        errors << call.error().name();
    }
    QCOMPARE(errors, QStringList(kFlood, ""));
    QCOMPARE(tokensOf(raised), tokens);

    panel_->switchOff();
    QCOMPARE(replyTo(fm::kPanelInterface, "Activate", {"late"}).errorName(),
             "org.mpris.MediaPlayer2.fm.Error.Ended");
    QCOMPARE(raised.size(), kFlood);
}

namespace {

constexpr char kInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr char kEnded[] = "org.mpris.MediaPlayer2.fm.Error.Ended";

}  // namespace

void MprisAdaptorTest::argumentsAtTheirBounds_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("argument");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<bool>("sleeping");

    const QStringList none;
    QTest::newRow("Preset 0") << "Preset" << 0 << kInvalidArgs << none << false;
    QTest::newRow("Preset 1") << "Preset" << 1 << "" << QStringList{"write 0x378 10"} << false;
    QTest::newRow("Preset 9") << "Preset" << 9 << "" << QStringList{"write 0x378 90"} << false;
    QTest::newRow("Preset 10") << "Preset" << 10 << kInvalidArgs << none << false;
    QTest::newRow("Tune 0") << "Tune" << 0 << kInvalidArgs << none << false;
    QTest::newRow("Tune 1") << "Tune" << 1 << "" << QStringList{"write 0x378 254"} << false;
    QTest::newRow("Tune 255") << "Tune" << 255 << "" << QStringList{"write 0x378 0"} << false;
    QTest::newRow("Tune 256") << "Tune" << 256 << kInvalidArgs << none << false;
    QTest::newRow("OffAfter -1") << "OffAfter" << -1 << kInvalidArgs << none << false;
    QTest::newRow("OffAfter 0") << "OffAfter" << 0 << "" << none << false;
    QTest::newRow("OffAfter 604800") << "OffAfter" << 604800 << "" << none << true;
    QTest::newRow("OffAfter 604801") << "OffAfter" << 604801 << kInvalidArgs << none << false;
}

// Each argument just inside its range is taken and done, just outside it refused before it
// reaches the panel.
void MprisAdaptorTest::argumentsAtTheirBounds() {
    QFETCH(QString, method);
    QFETCH(int, argument);
    QFETCH(QString, error);
    QFETCH(QStringList, written);
    QFETCH(bool, sleeping);
    const QStringList started = folder_->journal();
    QCOMPARE(replyTo(fm::kPanelInterface, method, {argument}).errorName(), error);
    QCOMPARE(folder_->journal().mid(started.size()), written);
    QCOMPARE(panel_->sleepDeadline().has_value(), sleeping);
}

void MprisAdaptorTest::offAfterZeroCancelsATimer() {
    const QStringList started = folder_->journal();
    QCOMPARE(replyTo(fm::kPanelInterface, "OffAfter", {60}).errorName(), "");
    QVERIFY(panel_->sleepDeadline());
    QCOMPARE(replyTo(fm::kPanelInterface, "OffAfter", {0}).errorName(), "");
    QVERIFY(!panel_->sleepDeadline());
    QCOMPARE(panel_->radioOff(), 0);
    QCOMPARE(folder_->journal(), started);
}

// Each call waits its turn and runs in it: every one is done and answered, and the station
// written last is the last call's.
void MprisAdaptorTest::aFloodRunsAndIsAnsweredInOrder() {
    constexpr int kFlood = 300;
    const QStringList started = folder_->journal();
    QList<QDBusPendingCall> calls;
    QStringList written;
    for (int i = 0; i < kFlood; ++i) {
        const int position = 1 + i % 254 + i % 2;
        calls << callOf(fm::kPanelInterface, "Tune", {position});
        written << QStringLiteral("write 0x378 %1").arg(255 - position);
    }
    QCOMPARE(errorsOf(calls), QStringList(kFlood, ""));
    QCOMPARE(folder_->journal().mid(started.size()), written);
}

// A signal that comes while calls wait ends the panel before the next of them: from then on each
// is refused, and nothing reaches the port after the switch-off.
void MprisAdaptorTest::aSignalEndsTheCallsThatWait() {
    constexpr int kFlood = 200;
    const QStringList started = folder_->journal();
    QList<QDBusPendingCall> calls;
    for (int i = 0; i < kFlood; ++i) {
        calls << callOf(fm::kPanelInterface, "Preset", {1 + i % 2});
    }
    fm::test::require(QTest::qWaitFor([&] { return calls.first().isFinished(); }),
                      "the first call was not answered");
    QVERIFY(::raise(SIGTERM) == 0);
    const QStringList errors = errorsOf(calls);
    const auto firstRefused = std::find(errors.cbegin(), errors.cend(), kEnded);
    QVERIFY(firstRefused != errors.cend());
    const auto done = firstRefused - errors.cbegin();
    QCOMPARE(errors.mid(0, done), QStringList(done, ""));
    QCOMPARE(errors.mid(done), QStringList(kFlood - done, kEnded));
    QStringList written;
    for (int i = 0; i < done; ++i) {
        written << QStringLiteral("write 0x378 %1").arg(10 + 10 * (i % 2));
    }
    QCOMPARE(folder_->journal().mid(started.size()), written << "write 0x37a 2");
    QCOMPARE(end_->finish(fm::kExitSuccess), 128 + SIGTERM);
}

// A hang-up after a logout's SIGTERM changes neither the end nor its status.
void MprisAdaptorTest::aSecondSignalKeepsTheFirstOnesEnd() {
    const QStringList started = folder_->journal();
    QVERIFY(::raise(SIGTERM) == 0);
    QVERIFY(::raise(SIGHUP) == 0);
    end_->takePendingSignal();
    end_->takePendingSignal();
    QVERIFY(panel_->ended());
    QCOMPARE(end_->finish(fm::kExitSuccess), 128 + SIGTERM);
    QCOMPARE(folder_->journal().mid(started.size()), QStringList{"write 0x37a 2"});
}

void MprisAdaptorTest::callsOnTheWayAtTheEndAreRefused_data() {
    QTest::addColumn<bool>("queued");

    // Taken off the bus into the service's queue, or still among its unread events.
    QTest::newRow("waiting in the queue") << true;
    QTest::newRow("not yet read") << false;
}

// The service leaves the bus only once it has answered every call that the bus sent it: a call
// that came too late to run is refused as the end refuses it, never left without an answer.
void MprisAdaptorTest::callsOnTheWayAtTheEndAreRefused() {
    QFETCH(bool, queued);
    constexpr int kCalls = 100;
    const QStringList started = folder_->journal();
    QList<QDBusPendingCall> calls;
    for (int i = 0; i < kCalls; ++i) {
        calls << callOf(fm::kPanelInterface, "Preset", {1 + i % 2});
    }
    // The bus answers in order: once this comes back, it has sent every call on to the service.
    QVERIFY(client_->interface()->isServiceRegistered(fm::kMprisBusName));
    if (queued) {
        QCoreApplication::sendPostedEvents();
    }
    service_.reset();
    QCOMPARE(errorsOf(calls), QStringList(kCalls, kEnded));
    QCOMPARE(folder_->journal(), started);
    QVERIFY(!client_->interface()->isServiceRegistered(fm::kMprisBusName));
}

namespace {

// The members of `interface` in the introspection `xml`, each as one line with its arguments
// and annotations in their order; sorted, for the order of an interface's members means
// nothing on the bus.
QStringList membersOf(const QString& xml, const QString& interface) {
    QXmlStreamReader reader(xml);
    QStringList members;
    bool inside = false;
    while (reader.readNext() != QXmlStreamReader::Invalid && !reader.atEnd()) {
        const bool isInterface = reader.name() == u"interface";
        if (isInterface && (reader.isStartElement() || reader.isEndElement())) {
            inside = reader.isStartElement() && reader.attributes().value("name") == interface;
        } else if (inside && reader.isStartElement()) {
            QStringList attributes;
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                attributes << attribute.name().toString() + "=" + attribute.value().toString();
            }
            attributes.sort();
            const bool isMember = reader.name() == u"method" || reader.name() == u"signal" ||
                                  reader.name() == u"property";
            if (isMember || members.isEmpty()) {
                members << QString();
            }
            members.last() += reader.name().toString() + "(" + attributes.join(", ") + ") ";
        }
    }
    fm::test::require(!reader.hasError(), "unreadable introspection: " + reader.errorString());
    members.sort();
    return members;
}

}  // namespace

void MprisAdaptorTest::publishedInterfacesAreTheCheckedInOnes_data() {
    QTest::addColumn<QString>("interface");

    QTest::newRow("the panel's own") << fm::kPanelInterface;
    QTest::newRow("the media player's root") << fm::kMprisRootInterface;
    QTest::newRow("the media player's controls") << fm::kMprisPlayerInterface;
}

// The files that the command line's proxies are generated from are what the panel publishes:
// every method, argument, property and signal, and nothing more.
void MprisAdaptorTest::publishedInterfacesAreTheCheckedInOnes() {
    QFETCH(QString, interface);
    const QDBusMessage published = replyTo("org.freedesktop.DBus.Introspectable", "Introspect");
    QFile file(FM_BUS_INTERFACES "/" + interface + ".xml");
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QStringList checkedIn = membersOf(QString::fromUtf8(file.readAll()), interface);
    QVERIFY(!checkedIn.isEmpty());
    QCOMPARE(membersOf(published.arguments().value(0).toString(), interface), checkedIn);
}

void MprisAdaptorTest::everyActionCallsItsMethod_data() {
    QTest::addColumn<fm::Action::Kind>("kind");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("radioOn");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<bool>("sleeping");
    QTest::addColumn<QString>("answer");

    using Kind = fm::Action::Kind;
    const QStringList none;
    const QStringList off{"write 0x37a 2"};
    // Each row tells its method from those that it could be taken for: On leaves a radio that
    // is on as it is, where Toggle and Off switch it off, and Off leaves one that is off.
    QTest::newRow("on") << Kind::On << 0 << true << none << false << "";
    QTest::newRow("off") << Kind::Off << 0 << false << none << false << "";
    QTest::newRow("toggle") << Kind::Toggle << 0 << true << off << false << "";
    QTest::newRow("preset") << Kind::Preset << 3 << true << QStringList{"write 0x378 30"} << false
                            << "";
    QTest::newRow("tune") << Kind::Tune << 1 << true << QStringList{"write 0x378 254"} << false
                          << "";
    QTest::newRow("a frequency, as the position it is put on")
        << Kind::Frequency << 255 << true << QStringList{"write 0x378 0"} << false << "";
    QTest::newRow("off-after") << Kind::OffAfter << 60 << true << none << true << "";
    QTest::newRow("status") << Kind::Status << 0 << true << none << false
                            << "radio=on\nposition=127\nstation=128\nfrequency=103.5\npreset=0\n"
                               "name=\n";
}

// The bus call that the command line makes of each action, through the proxy generated from
// the checked-in interface, is the one that does that action.
void MprisAdaptorTest::everyActionCallsItsMethod() {
    QFETCH(fm::Action::Kind, kind);
    QFETCH(int, number);
    QFETCH(bool, radioOn);
    QFETCH(QStringList, written);
    QFETCH(bool, sleeping);
    QFETCH(QString, answer);
    QVERIFY_THROWS_NO_EXCEPTION(fm::entryOf(kind));
    panel_->switchRadio(radioOn);
    const QStringList started = folder_->journal();
    FmPanelProxy proxy(fm::kMprisBusName, fm::kMprisObjectPath, *client_);
    const QDBusPendingCall call = fm::entryOf(kind).call(proxy, fm::Action{kind, number});
    fm::test::require(QTest::qWaitFor([&] { return call.isFinished(); }), "no reply came");
    QCOMPARE(call.error().name(), "");
    QCOMPARE(call.reply().arguments().value(0).toString(), answer);
    QCOMPARE(folder_->journal().mid(started.size()), written);
    QCOMPARE(panel_->sleepDeadline().has_value(), sleeping);
}

FM_TEST(MprisAdaptorTest);
#include "MprisAdaptorTest.moc"
