/*
 * Runs the media-player service on a real session bus and compares three views of the same state:
 * what it announces, what a client reads back, and how the buttons are drawn. The service and its
 * client share one thread, so calls are sent asynchronously and awaited with the event loop
 * running. Rows name an action as text; act turns it into a click, a key, a slider step or a bus
 * call, so one expectation serves them all. Setting unplugged on the port after init makes the
 * later writes fail and open message boxes, which a MessageBoxWatcher must be ready for
 * beforehand.
 */
#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QHash>
#include <QProcess>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOption>
#include <QTest>
#include <QXmlStreamReader>

#include "app/mpris/MprisService.h"
#include "app/process/BusNames.h"
#include "app/process/EndOfPanel.h"
#include "app/process/ExitStatus.h"
#include "app/window/ErrorBox.h"
#include "app/window/TForm1.h"
#include "app/window/TrackBar.h"
#include "tests/support/TestMain.h"
#include "tests/window/WindowSupport.h"

using fm::test::MessageBoxWatcher;
using fm::test::presetBytes;
using fm::test::UnpluggedPort;
using fm::test::WorkFolder;

namespace {

// A property's value as it travels in a variant: Metadata's title stands for the map.
QString shown(const QString& property, const QVariant& value) {
    // Values other than Metadata go through QVariant's own text form, so a double of 1.0 reads "1"
    // and a bool reads "true" or "false".
    if (property != "Metadata") {
        return value.toString();
    }
    // A map nested in a variant arrives from the bus still packed as a QDBusArgument and has to be
    // unpacked; a plain map is taken as it is. A missing title gives an empty string.
    const QVariantMap metadata = value.canConvert<QDBusArgument>()
                                     ? qdbus_cast<QVariantMap>(value.value<QDBusArgument>())
                                     : value.toMap();
    return metadata.value("xesam:title").toString();
}

}  // namespace

// Hears the player's PropertiesChanged signals as another client on the bus does.
class PropertiesHeard final : public QObject {
    Q_OBJECT
public:
    // One entry for each property in the order heard, such as the player interface's name followed
    // by " Volume=1".
    QStringList changes;

public slots:
    void changed(const QString& interface, const QVariantMap& properties, const QStringList&) {
        // The map is walked in key order, so properties that share a signal are listed
        // alphabetically whatever order the service set them in. The third argument, names
        // announced without a value, is left out.
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            changes << interface + " " + it.key() + "=" + shown(it.key(), it.value());
        }
    }
};

// The media-player service against a real session bus of the test's own, reached through a
// second connection as a sound menu would reach it: every change is announced, whatever made
// it and even when the port write behind it failed, and every method's error reaches the
// standard box.
class MprisTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void interfacesAreMprisOnes();
    void everyChangeIsAnnounced_data();
    void everyChangeIsAnnounced();
    void setsChangeNothingButARateOfZero_data();
    void setsChangeNothingButARateOfZero();
    void playerctlSetsTheVolume();
    void callsWhileAMessageIsShown();
    void mediaKeysNeverStore();
    void endedPanelRefusesEveryCall();
    void buttonsShowWhatPlays_data();
    void buttonsShowWhatPlays();

private:
    QDBusPendingCall callPlayer(const QString& method);
    QDBusPendingCall callRoot(const QString& method);
    // The D-Bus error names of the calls' replies, "" for a reply without error, once all have
    // come.
    QStringList errorsOf(const QList<QDBusPendingCall>& calls);
    // Hides QObject::property for this class. A test with a local variable called property has to
    // write this->property.
    QString property(const QString& name);
    // The D-Bus error name of the reply to a Set of the player's property, "" for none.
    QString setProperty(const QString& name, double value);
    void act(const QString& action);

    // From here to form_ each object is built on those before it: the folder holds the file, the
    // panel is given the port, and the window is given the panel. The service further down is
    // given the panel too.
    std::unique_ptr<WorkFolder> folder_;
    std::unique_ptr<UnpluggedPort> port_;
    std::unique_ptr<fm::Panel> panel_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<fm::EndOfPanel> end_;
    // Handed to the service that init makes. It is a plain member and not reset in cleanup, so it
    // outlives the service.
    fm::ErrorBoxDispatch dispatch_;
    std::unique_ptr<fm::MprisService> service_;
    std::unique_ptr<QDBusConnection> client_;
    std::unique_ptr<PropertiesHeard> heard_;
};

// The stations are written before the panel is made, so that it starts with them. The window is
// shown before the service exists, as the service's raise request is connected to it.
void MprisTest::init() {
    folder_ = std::make_unique<WorkFolder>();
    folder_->write("data.ctf", presetBytes({10, 20, 30, 40, 50, 60, 70, 80, 90}));
    port_ = std::make_unique<UnpluggedPort>();
    panel_ = std::make_unique<fm::Panel>(*port_);
    form_ = std::make_unique<TForm1>(*panel_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    end_ = std::make_unique<fm::EndOfPanel>();
    end_->watch(form_->panel());
    service_ = std::make_unique<fm::MprisService>(*panel_, dispatch_, *end_);
    connect(service_.get(), &fm::MprisService::raiseRequested, form_.get(), &TForm1::bringToFront);
    // A quit call ends the panel through end_ with the code for success; the lambda is tied to
    // end_, so it goes when that object does.
    connect(service_.get(), &fm::MprisService::quitRequested, end_.get(),
            [this] { end_->endNow(fm::kExitSuccess); });

    // A named connection of its own, separate from the one the service uses. The messages really
    // pass through the bus, with their types packed and unpacked.
    client_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "client"));
    QVERIFY2(client_->isConnected(), "no session bus: run under dbus-run-session");
    // The name is waited for before the subscription below, so the tests start with a service that
    // can be called.
    QTRY_VERIFY(client_->interface()->isServiceRegistered(fm::kMprisBusName));
    heard_ = std::make_unique<PropertiesHeard>();
    QVERIFY(client_->connect(fm::kMprisBusName, fm::kMprisObjectPath,
                             "org.freedesktop.DBus.Properties", "PropertiesChanged", heard_.get(),
                             SLOT(changed(QString, QVariantMap, QStringList))));
    // The match rule is in place once a round trip through the bus has come back.
    QVERIFY(client_->interface()->isServiceRegistered(fm::kMprisBusName));
}

// Takes things down in the reverse of init's order, so that nothing is destroyed while a later
// object still refers to it.
void MprisTest::cleanup() {
    heard_.reset();
    client_.reset();
    // Qt keeps named connections until they are disconnected. Without this the next init would get
    // the old one back under the same name, and its subscriptions with it.
    QDBusConnection::disconnectFromBus("client");
    service_.reset();
    end_.reset();
    form_.reset();
    panel_.reset();
    port_.reset();
    folder_.reset();
}

// Returns before the reply has come. A blocking call would stop this thread, and with it the
// service that has to answer.
QDBusPendingCall MprisTest::callPlayer(const QString& method) {
    return client_->asyncCall(QDBusMessage::createMethodCall(
        fm::kMprisBusName, fm::kMprisObjectPath, fm::kMprisPlayerInterface, method));
}

QDBusPendingCall MprisTest::callRoot(const QString& method) {
    return client_->asyncCall(QDBusMessage::createMethodCall(
        fm::kMprisBusName, fm::kMprisObjectPath, fm::kMprisRootInterface, method));
}

namespace {

// The service answers from this thread: waits with the event loop running.
void awaitReply(const QDBusPendingCall& call) {
    // Running the event loop also lets a message box open, or a nested call be served, before the
    // reply arrives. A call that gets no answer in time fails the test here and not in a later
    // comparison.
    fm::test::require(QTest::qWaitFor([&] { return call.isFinished(); }),
                      "no reply came to a call");
}

}  // namespace

// The calls are already under way when they come in, and they are awaited in the order given, so
// entry i belongs to call i even if replies come in another order.
QStringList MprisTest::errorsOf(const QList<QDBusPendingCall>& calls) {
    QStringList errors;
    for (const QDBusPendingCall& call : calls) {
        awaitReply(call);
        errors << (call.isError() ? call.error().name() : QString());
    }
    return errors;
}

// Asks the service afresh each time, so the result is what any client would read now and not what
// was last announced. An error reply holds no D-Bus variant and reads as an empty string, which
// fails the comparison.
QString MprisTest::property(const QString& name) {
    QDBusPendingCall call =
        client_->asyncCall(QDBusMessage::createMethodCall(fm::kMprisBusName, fm::kMprisObjectPath,
                                                          "org.freedesktop.DBus.Properties", "Get")
                           << QString(fm::kMprisPlayerInterface) << name);
    awaitReply(call);
    const QVariant value = call.reply().arguments().value(0).value<QDBusVariant>().variant();
    return shown(name, value);
}

QString MprisTest::setProperty(const QString& name, double value) {
    // Set expects its third argument as a variant, hence the QDBusVariant around the number; a
    // bare double would give the call another signature.
    const QDBusPendingCall call = client_->asyncCall(
        QDBusMessage::createMethodCall(fm::kMprisBusName, fm::kMprisObjectPath,
                                       "org.freedesktop.DBus.Properties", "Set")
        << QString(fm::kMprisPlayerInterface) << name << QVariant::fromValue(QDBusVariant(value)));
    return errorsOf({call}).first();
}

void MprisTest::act(const QString& action) {
    if (action == "click OFF/ON") {
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
    } else if (action == "key 3") {
        // Keys need an active window with a focus, unlike the mouse clicks, so this branch
        // activates it first.
        QApplication::setActiveWindow(form_.get());
        fm::test::require(QTest::qWaitForWindowActive(form_.get()), "the window never came active");
        QTest::keyClick(form_.get(), Qt::Key_3);
    } else if (action == "slider step") {
        // One step down, as an arrow key makes: from 255 to 254 after start-up, which is station
        // 1.
        form_->TrackBar1->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (action == "click M") {
        QTest::mouseClick(form_->Button9, Qt::LeftButton);
    } else if (action == "click preset 3") {
        QTest::mouseClick(form_->Button4, Qt::LeftButton);
    } else if (action.startsWith("fm.Panel ")) {
        // As the command line calls the running panel: --on, --toggle, --preset N, --tune P.
        const QStringList words = action.split(' ');
        QDBusMessage message = QDBusMessage::createMethodCall(
            fm::kMprisBusName, fm::kMprisObjectPath, fm::kPanelInterface, words[1]);
        if (words.size() > 2) {
            message << words[2].toInt();
        }
        // Only the arrival of the reply is awaited; the rows that use these calls judge the
        // outcome by the buttons.
        awaitReply(client_->asyncCall(message));
    } else {
        const QDBusPendingCall call = callPlayer(action);
        awaitReply(call);
        // This holds for the unplugged rows too: a port write that fails shows a box, but the
        // media method's reply carries no error.
        fm::test::require(!call.isError(), action + ": " + call.error().message());
    }
}

namespace {

// What an interface of the introspection data declares, one line for each member: "property
// Rate d readwrite", "method Seek(x)", "signal Seeked(x)".
QStringList membersOf(const QString& xml, const QString& interface) {
    // Walks the XML once, keeping the interface it is in and the method or signal it is
    // collecting. Annotations and other elements match no branch and are passed over.
    QStringList members;
    QXmlStreamReader reader(xml);
    QString current;
    QString member;
    QString arguments;
    // atEnd also turns true on malformed XML, so broken data ends the loop with a short list that
    // fails the comparison.
    while (!reader.atEnd()) {
        reader.readNext();
        const auto attribute = [&](const char* name) {
            return reader.attributes().value(QLatin1String(name)).toString();
        };
        const QString element = reader.name().toString();
        if (reader.isStartElement() && element == "interface") {
            // Set at each interface's start and not cleared at its end; the next start replaces
            // it, so members are always credited to the right one.
            current = attribute("name");
        } else if (current != interface) {
            // Members of other interfaces, such as the standard D-Bus ones, are dropped before
            // their names are looked at.
            continue;
        } else if (reader.isStartElement() && element == "property") {
            members << "property " + attribute("name") + " " + attribute("type") + " " +
                           attribute("access");
        } else if (reader.isStartElement() && (element == "method" || element == "signal")) {
            // A method's line can be written only at its end tag, once its arguments have been
            // seen. SetPosition with an o and an x becomes "method SetPosition(ox)".
            member = element + " " + attribute("name");
            arguments.clear();
        } else if (reader.isStartElement() && element == "arg") {
            arguments += attribute("type");
        } else if (reader.isEndElement() && (element == "method" || element == "signal")) {
            // An element without children still yields an end, so a method with no arguments comes
            // out as "method Next()".
            members << member + "(" + arguments + ")";
        }
    }
    // Sorted, as the expected lists are, because the order of declaration carries no meaning for a
    // client.
    members.sort();
    return members;
}

}  // namespace

// As the MPRIS 2.2 interfaces declare them, less their optional members that a tuner has no
// use for (LoopStatus, Shuffle, Fullscreen).
void MprisTest::interfacesAreMprisOnes() {
    QDBusPendingCall call = client_->asyncCall(
        QDBusMessage::createMethodCall(fm::kMprisBusName, fm::kMprisObjectPath,
                                       "org.freedesktop.DBus.Introspectable", "Introspect"));
    awaitReply(call);
    const QString xml = call.reply().arguments().value(0).toString();
    // The comparison is of whole lists, so a member too many fails as surely as one missing, and
    // so does a wrong type or access.
    QStringList player{"property PlaybackStatus s read",
                       "property Rate d readwrite",
                       "property Metadata a{sv} read",
                       "property Volume d readwrite",
                       "property Position x read",
                       "property MinimumRate d read",
                       "property MaximumRate d read",
                       "property CanGoNext b read",
                       "property CanGoPrevious b read",
                       "property CanPlay b read",
                       "property CanPause b read",
                       "property CanSeek b read",
                       "property CanControl b read",
                       "method Next()",
                       "method Previous()",
                       "method Pause()",
                       "method PlayPause()",
                       "method Stop()",
                       "method Play()",
                       "method Seek(x)",
                       "method SetPosition(ox)",
                       "method OpenUri(s)",
                       "signal Seeked(x)"};
    player.sort();
    QCOMPARE(membersOf(xml, fm::kMprisPlayerInterface), player);
    QStringList root{"method Raise()",
                     "method Quit()",
                     "property CanQuit b read",
                     "property CanSetFullscreen b read",
                     "property CanRaise b read",
                     "property HasTrackList b read",
                     "property Identity s read",
                     "property DesktopEntry s read",
                     "property SupportedUriSchemes as read",
                     "property SupportedMimeTypes as read"};
    root.sort();
    QCOMPARE(membersOf(xml, fm::kMprisRootInterface), root);
}

void MprisTest::everyChangeIsAnnounced_data() {
    QTest::addColumn<bool>("unplugged");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    // The texts of the message boxes the action must bring up, in order; none when the port works.
    QTest::addColumn<QStringList>("boxes");

    // Start-up read 0 from both registers: the radio is on, the slider at 255.
    QTest::newRow("a click on OFF/ON") << false << "click OFF/ON"
                                       << "PlaybackStatus"
                                       << "Stopped" << QStringList{};
    QTest::newRow("preset 3's key") << false << "key 3"
                                    << "Metadata"
                                    << "Preset 3, 106.9 MHz" << QStringList{};
    // From 255 to 254 is 99 + 9 * 253 / 254 = 107.96, shown as 108.0 MHz. Station 1 is in no
    // preset, so the title is the frequency alone.
    QTest::newRow("a slider step") << false << "slider step"
                                   << "Metadata"
                                   << "108.0 MHz" << QStringList{};
    QTest::newRow("PlayPause") << false << "PlayPause"
                               << "PlaybackStatus"
                               << "Stopped" << QStringList{};
    QTest::newRow("Stop") << false << "Stop"
                          << "PlaybackStatus"
                          << "Stopped" << QStringList{};
    // With no preset shown, going back starts from the end, at preset 9; "Next" starts at preset
    // 1.
    QTest::newRow("Previous") << false << "Previous"
                              << "Metadata"
                              << "Preset 9, 104.8 MHz" << QStringList{};
    const QString unpluggedControl = "/dev/parport0: PPWCONTROL: No such device.";
    const QString unpluggedData = "/dev/parport0: PPWDATA: No such device.";
    // The radio stays on when the write fails, and this unchanged status must still be announced,
    // so that a client which expected "Stopped" is corrected.
    QTest::newRow("a failed OFF/ON click") << true << "click OFF/ON"
                                           << "PlaybackStatus"
                                           << "Playing" << QStringList{unpluggedControl};
    QTest::newRow("a failed PlayPause") << true << "PlayPause"
                                        << "PlaybackStatus"
                                        << "Playing" << QStringList{unpluggedControl};
    // Here the failed write does not undo the choice: preset 1 is shown and announced, and the box
    // reports the failure.
    QTest::newRow("a failed Next") << true << "Next"
                                   << "Metadata"
                                   << "Preset 1, 107.6 MHz" << QStringList{unpluggedData};
}

void MprisTest::everyChangeIsAnnounced() {
    QFETCH(bool, unplugged);
    QFETCH(QString, action);
    QFETCH(QString, property);
    QFETCH(QString, value);
    QFETCH(QStringList, boxes);
    // Set only now, since start-up has to reach the port for the window to come up in its usual
    // state.
    port_->unplugged = unplugged;
    // In place before the action, which may open a box and not return until that box is closed.
    MessageBoxWatcher watcher;

    act(action);
    // The property alone, with the value the bus reads now: a step may announce it more than
    // once as it goes, and must end with the state that stands.
    const QString announced = QString(fm::kMprisPlayerInterface) + " " + property + "=" + value;
    // Signals come in through the event loop, so the first one is waited for; the order and the
    // content are checked after it.
    QTRY_VERIFY(!heard_->changes.isEmpty());
    QCOMPARE(heard_->changes.last(), announced);
    // Counts the entries equal to the expected one against the total, so a passing announcement of
    // another value or another property fails.
    QCOMPARE(heard_->changes.count(announced), heard_->changes.size());
    QCOMPARE(this->property(property), value);
    QCOMPARE(watcher.texts(), boxes);
}

void MprisTest::setsChangeNothingButARateOfZero_data() {
    QTest::addColumn<QString>("property");
    QTest::addColumn<double>("value");
    QTest::addColumn<QStringList>("announced");
    // Port writes the Set may cause; setting the volume or a rate other than 0 must cause none.
    QTest::addColumn<int>("writes");
    const QString player = fm::kMprisPlayerInterface;
    // The Set is accepted, the volume stays at 1, and the standing value is announced, so a client
    // that showed 0.5 learns better.
    QTest::newRow("Volume 0.5") << "Volume" << 0.5 << QStringList{player + " Volume=1"} << 0;
    QTest::newRow("Volume 0") << "Volume" << 0.0 << QStringList{player + " Volume=1"} << 0;
    QTest::newRow("Rate 2") << "Rate" << 2.0 << QStringList{player + " Rate=1"} << 0;
    QTest::newRow("a Rate below the least")
        << "Rate" << -1.0 << QStringList{player + " Rate=1"} << 0;
    // The rate itself stays 1 and is announced first; the pause is a second change, made by one
    // write that switches the radio off.
    QTest::newRow("Rate 0 pauses")
        << "Rate" << 0.0 << QStringList{player + " Rate=1", player + " PlaybackStatus=Stopped"}
        << 1;
}

void MprisTest::setsChangeNothingButARateOfZero() {
    QFETCH(QString, property);
    QFETCH(double, value);
    QFETCH(QStringList, announced);
    QFETCH(int, writes);
    // Start-up has its own writes, so only the difference from this count matters.
    const int before = port_->writes;
    QCOMPARE(setProperty(property, value), "");
    // The whole list is compared, so both the order and the absence of further announcements up to
    // this moment are checked.
    QTRY_COMPARE(heard_->changes, announced);
    QCOMPARE(this->property(property), "1");
    QCOMPARE(port_->writes, before + writes);
    QCOMPARE(this->property("PlaybackStatus"), writes == 0 ? "Playing" : "Stopped");
}

// The client that users type: it refuses to set a property that the interface says is
// read-only.
void MprisTest::playerctlSetsTheVolume() {
    QProcess playerctl;
    // "fm" is the last part of the service's bus name, which is how playerctl picks a player.
    playerctl.start("playerctl", {"--player=fm", "volume", "0.5"});
    QVERIFY2(playerctl.waitForStarted(), "playerctl is missing");
    // The service answers from this thread: the event loop runs while playerctl waits for it.
    QTRY_COMPARE(playerctl.state(), QProcess::NotRunning);
    QCOMPARE(playerctl.exitStatus(), QProcess::NormalExit);
    QVERIFY2(playerctl.exitCode() == 0, playerctl.readAllStandardError().constData());
    // The successful exit shows that playerctl took the volume for writable; the announcement and
    // the reads after it show that it stayed at 1 with the radio still on.
    QTRY_COMPARE(heard_->changes, QStringList{QString(fm::kMprisPlayerInterface) + " Volume=1"});
    QCOMPARE(property("Volume"), "1");
    QCOMPARE(property("PlaybackStatus"), "Playing");
}

// A failed call opens a box; the calls that come while it waits must neither open one inside it
// nor act behind the user's back.
void MprisTest::callsWhileAMessageIsShown() {
    port_->unplugged = true;
    // Turns true at the end of the watcher's function. A failed comparison in there returns from
    // the lambda alone and leaves it false, which the check after the call then catches.
    bool checked = false;
    const MessageBoxWatcher watcher([&] {
        const int writes = port_->writes;
        // Setting the rate to 0 would normally pause the radio. While the box is up it gets a
        // reply without error but has no effect, as the status and the write count below confirm.
        QCOMPARE(setProperty("Rate", 0.0), "");
        QList<QDBusPendingCall> calls;
        // A hundred rounds of six methods put 600 calls in flight before the first reply is
        // awaited, enough to show that boxes would not pile up.
        for (int round = 0; round < 100; ++round) {
            for (const char* method : {"Next", "Previous", "PlayPause", "Play", "Pause", "Stop"}) {
                calls << callPlayer(method);
            }
        }
        // Each call is refused at once with Busy; none is kept to be carried out after the box
        // closes.
        QCOMPARE(errorsOf(calls),
                 QStringList(calls.size(), "org.mpris.MediaPlayer2.fm.Error.Busy"));
        QCOMPARE(property("PlaybackStatus"), "Playing");
        // Raising the window touches neither the port nor the stations and stays allowed.
        QCOMPARE(errorsOf({callRoot("Raise")}), QStringList{""});
        QCOMPARE(port_->writes, writes);
        checked = true;
    });
    // This call fails on the port and opens the box, during which the function above runs.
    QDBusPendingCall failing = callPlayer("Next");
    QTRY_VERIFY(failing.isFinished());
    QVERIFY(checked);
    QCOMPARE(watcher.seen.size(), 1);

    // With the port back, the next call must work as usual, so the busy state has ended along with
    // the box, and the number of boxes stays at one.
    port_->unplugged = false;
    QCOMPARE(errorsOf({callPlayer("PlayPause")}), QStringList{""});
    QCOMPARE(property("PlaybackStatus"), "Stopped");
    QCOMPARE(watcher.seen.size(), 1);
}

void MprisTest::mediaKeysNeverStore() {
    // Kept as bytes, so that the check at the end notices any change to the file.
    const QByteArray stations = folder_->read("data.ctf");
    QCOMPARE(property("CanGoNext"), "true");
    QTest::mouseClick(form_->Button9, Qt::LeftButton);
    QVERIFY(form_->panel().memoryMode());
    // The click is handled at once, but its announcement travels over the bus and has to be waited
    // for. The one for CanGoPrevious is expected to have come by the same moment.
    QTRY_VERIFY(heard_->changes.contains(QString(fm::kMprisPlayerInterface) + " CanGoNext=false"));
    QVERIFY(heard_->changes.contains(QString(fm::kMprisPlayerInterface) + " CanGoPrevious=false"));
    QCOMPARE(property("CanGoPrevious"), "false");
    const int writes = port_->writes;

    const QString refused = "org.mpris.MediaPlayer2.fm.Error.MemoryMode";
    // In memory mode pressing a preset stores, so a media key that stepped through them would
    // overwrite stations. The calls are refused with an error of their own, different from Busy.
    QCOMPARE(errorsOf({callPlayer("Next"), callPlayer("Previous"), callPlayer("Next")}),
             QStringList(3, refused));
    QCOMPARE(port_->writes, writes);
    QCOMPARE(form_->panel().presets(), (fm::PresetTable{10, 20, 30, 40, 50, 60, 70, 80, 90}));
    // Still 0, as at the start: the refused calls must not count as presses, or the first "Next"
    // after memory mode would go on from a wrong place.
    QCOMPARE(form_->panel().lastPressedPreset(), 0);

    // Leaving memory mode saves the table as it was, and the keys recall again.
    QTest::mouseClick(form_->Button9, Qt::LeftButton);
    QCOMPARE(property("CanGoNext"), "true");
    QCOMPARE(errorsOf({callPlayer("Next")}), QStringList{""});
    // Preset 1's station, since the step starts afresh.
    QCOMPARE(form_->panel().tuneValue(), 10);
    QCOMPARE(folder_->read("data.ctf"), stations);
}

// Once the radio is switched off for good, the calls are refused, "Raise" and "Quit" included, and
// nothing is written. Properties can still be read, so a client sees the final status.
void MprisTest::endedPanelRefusesEveryCall() {
    form_->panel().switchOff();
    const int writes = port_->writes;
    const QString ended = "org.mpris.MediaPlayer2.fm.Error.Ended";
    QCOMPARE(
        errorsOf({callPlayer("Play"), callPlayer("Next"), callRoot("Raise"), callRoot("Quit")}),
        QStringList(4, ended));
    QCOMPARE(port_->writes, writes);
    QCOMPARE(property("PlaybackStatus"), "Stopped");
}

namespace {

// The state that each push button was last drawn with, as the style is handed it.
class DrawnStates final : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_PushButton) {
            // Later drawings replace earlier ones, so the entry tells how the button looks now.
            // The map is mutable because the style interface makes drawing const.
            drawn[widget] = option->state;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    mutable QHash<const QWidget*, QStyle::State> drawn;
};

// "OFF/ON" and the presets 1 to 9 as they look: each drawn down, and checked to a screen reader
// that still meets a push button, or neither.
QList<bool> looksDown(TForm1& form, DrawnStates& style) {
    // "OFF/ON" first, then presets 1 to 9; the expected list is built in the same order. Button9
    // is "M" and has no place in it.
    QList<QPushButton*> buttons{form.Button1,  form.Button2, form.Button3, form.Button4,
                                form.Button5,  form.Button6, form.Button7, form.Button8,
                                form.Button10, form.Button11};
    QList<bool> down;
    for (QPushButton* button : buttons) {
        // The style is lent for one drawing, which grab makes at once without waiting for a paint
        // event, and is taken off again. A widget does not own its style, and this one lives only
        // as long as the caller's variable.
        button->setStyle(&style);
        button->grab();
        button->setStyle(nullptr);
        // A button that was not drawn has no entry and counts as up.
        const bool drawnDown = style.drawn.value(button).testFlag(QStyle::State_On);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        fm::test::require(accessible->role() == QAccessible::Button,
                          button->objectName() + " is no push button to a screen reader");
        // What is seen and what is read aloud must agree, so a state painted down without being
        // reported fails here with the button's name.
        fm::test::require(accessible->state().checked == drawnDown,
                          button->objectName() + " is checked otherwise than it is drawn");
        down << drawnDown;
    }
    return down;
}

}  // namespace

void MprisTest::buttonsShowWhatPlays_data() {
    QTest::addColumn<bool>("unplugged");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<bool>("radioOn");
    // The preset whose button is down, 0 for none.
    QTest::addColumn<int>("preset");
    // Start-up read 0 from both registers: the radio is on, at station 0, which no preset holds.
    QTest::newRow("as the panel starts") << false << QStringList{} << true << 0;
    // Off, the first button comes up, and no preset is down either, as station 0 is still shown.
    QTest::newRow("a click on OFF/ON") << false << QStringList{"click OFF/ON"} << false << 0;
    QTest::newRow("two clicks on OFF/ON")
        << false << QStringList{"click OFF/ON", "click OFF/ON"} << true << 0;
    QTest::newRow("preset 3's key") << false << QStringList{"key 3"} << true << 3;
    QTest::newRow("a click on the preset shown recalls it, and it stays down")
        << false << QStringList{"key 3", "click preset 3"} << true << 3;
    // Memory mode alone changes no station, so preset 3 goes on being the one shown.
    QTest::newRow("in memory mode the preset shown stays down")
        << false << QStringList{"key 3", "click M"} << true << 3;
    // The store puts station 0, the one shown, into preset 3; from then on that preset holds what
    // is playing and its button goes down.
    QTest::newRow("the preset stored in memory mode")
        << false << QStringList{"click M", "click preset 3"} << true << 3;
    // Preset 3 is position 225, and a step down gives 224, station 31, which is in no preset.
    QTest::newRow("a slider step off the preset")
        << false << QStringList{"key 3", "slider step"} << true << 0;
    QTest::newRow("PlayPause") << false << QStringList{"PlayPause"} << false << 0;
    QTest::newRow("Next") << false << QStringList{"Next"} << true << 1;
    QTest::newRow("Previous") << false << QStringList{"Previous"} << true << 9;
    QTest::newRow("the command line's --toggle")
        << false << QStringList{"fm.Panel Toggle"} << false << 0;
    QTest::newRow("the command line's --off and --on")
        << false << QStringList{"fm.Panel Off", "fm.Panel On"} << true << 0;
    // The number is counted as the user counts, from 1, and the button to go down is the fifth
    // preset's, Button6.
    QTest::newRow("the command line's --preset 5")
        << false << QStringList{"fm.Panel Preset 5"} << true << 5;
    // Station 20, preset 2's.
    QTest::newRow("the command line's --tune to a preset's station")
        << false << QStringList{"fm.Panel Tune 235"} << true << 2;
    QTest::newRow("a failed click on OFF/ON: still on")
        << true << QStringList{"click OFF/ON"} << true << 0;
    QTest::newRow("a failed PlayPause: still on") << true << QStringList{"PlayPause"} << true << 0;
    QTest::newRow("a failed --toggle: still on")
        << true << QStringList{"fm.Panel Toggle"} << true << 0;
    // As with the announcements, a preset whose write failed is shown as chosen, while a failed
    // switch-off leaves "OFF/ON" down.
    QTest::newRow("a failed Next: preset 1 shown") << true << QStringList{"Next"} << true << 1;
    QTest::newRow("a failed --preset 5: preset 5 shown")
        << true << QStringList{"fm.Panel Preset 5"} << true << 5;
}

// "OFF/ON" is down while the radio is on, and the preset shown's button while it is shown,
// whichever way the action came and whether its write failed or not.
void MprisTest::buttonsShowWhatPlays() {
    QFETCH(bool, unplugged);
    QFETCH(QStringList, actions);
    QFETCH(bool, radioOn);
    QFETCH(int, preset);
    port_->unplugged = unplugged;
    const MessageBoxWatcher watcher;
    // Lets the check after the actions make sure that the unplugged rows really tried the port;
    // otherwise they could pass with nothing having happened.
    const int writes = port_->writes;
    for (const QString& action : actions) {
        act(action);
    }
    // Unplugged, every write tried fails.
    QVERIFY(!unplugged || port_->writes > writes);
    // One entry for "OFF/ON" and nine for the presets. With preset at 0 the loop matches no slot,
    // so all nine are expected up.
    QList<bool> down{radioOn};
    for (int slot = 1; slot <= 9; ++slot) {
        down << (slot == preset);
    }
    DrawnStates style;
    QCOMPARE(looksDown(*form_, style), down);
}

FM_TEST(MprisTest);
#include "MprisTest.moc"
