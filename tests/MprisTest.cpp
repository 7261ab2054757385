#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPushButton>
#include <QTest>

#include "MprisService.h"
#include "TForm1.h"
#include "TestMain.h"
#include "TestSupport.h"
#include "TrackBar.h"

using fm::test::MessageBoxWatcher;
using fm::test::presetBytes;
using fm::test::UnpluggedPort;
using fm::test::WorkFolder;

namespace {

// A property's value as it travels in a variant: Metadata's title stands for the map.
QString shown(const QString& property, const QVariant& value) {
    if (property != "Metadata") {
        return value.toString();
    }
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
    QStringList changes;

public slots:
    void changed(const QString& interface, const QVariantMap& properties, const QStringList&) {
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

    void everyChangeIsAnnounced_data();
    void everyChangeIsAnnounced();

private:
    QDBusPendingCall callPlayer(const QString& method);
    QString property(const QString& name);
    void act(const QString& action);

    std::unique_ptr<WorkFolder> folder_;
    std::unique_ptr<UnpluggedPort> port_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<fm::MprisService> service_;
    std::unique_ptr<QDBusConnection> client_;
    std::unique_ptr<PropertiesHeard> heard_;
};

void MprisTest::init() {
    folder_ = std::make_unique<WorkFolder>();
    folder_->write("data.ctf", presetBytes({10, 20, 30, 40, 50, 60, 70, 80, 90}));
    port_ = std::make_unique<UnpluggedPort>();
    form_ = std::make_unique<TForm1>(*port_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    service_ = std::make_unique<fm::MprisService>(*form_);

    client_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "client"));
    QVERIFY2(client_->isConnected(), "no session bus: run under dbus-run-session");
    QTRY_VERIFY(client_->interface()->isServiceRegistered(fm::kMprisBusName));
    heard_ = std::make_unique<PropertiesHeard>();
    QVERIFY(client_->connect(fm::kMprisBusName, fm::kMprisObjectPath,
                             "org.freedesktop.DBus.Properties", "PropertiesChanged", heard_.get(),
                             SLOT(changed(QString, QVariantMap, QStringList))));
    // The match rule is in place once a round trip through the bus has come back.
    QVERIFY(client_->interface()->isServiceRegistered(fm::kMprisBusName));
}

void MprisTest::cleanup() {
    heard_.reset();
    client_.reset();
    QDBusConnection::disconnectFromBus("client");
    service_.reset();
    form_.reset();
    port_.reset();
    folder_.reset();
}

QDBusPendingCall MprisTest::callPlayer(const QString& method) {
    return client_->asyncCall(QDBusMessage::createMethodCall(
        fm::kMprisBusName, fm::kMprisObjectPath, fm::kMprisPlayerInterface, method));
}

QString MprisTest::property(const QString& name) {
    QDBusPendingCall call =
        client_->asyncCall(QDBusMessage::createMethodCall(fm::kMprisBusName, fm::kMprisObjectPath,
                                                          "org.freedesktop.DBus.Properties", "Get")
                           << QString(fm::kMprisPlayerInterface) << name);
    // The service answers from this thread: wait with the event loop running.
    [&] { QTRY_VERIFY(call.isFinished()); }();
    const QVariant value = call.reply().arguments().value(0).value<QDBusVariant>().variant();
    return shown(name, value);
}

void MprisTest::act(const QString& action) {
    if (action == "click OFF/ON") {
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
    } else if (action == "key 3") {
        QApplication::setActiveWindow(form_.get());
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        QTest::keyClick(form_.get(), Qt::Key_3);
    } else if (action == "slider step") {
        form_->TrackBar1->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else {
        QDBusPendingCall call = callPlayer(action);
        QTRY_VERIFY(call.isFinished());
        QVERIFY2(!call.isError(), qPrintable(call.error().message()));
    }
}

void MprisTest::everyChangeIsAnnounced_data() {
    QTest::addColumn<bool>("unplugged");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("boxes");

    // Start-up read 0 from both registers: the radio is on, the slider at 255.
    QTest::newRow("a click on OFF/ON") << false << "click OFF/ON"
                                       << "PlaybackStatus"
                                       << "Stopped" << QStringList{};
    QTest::newRow("preset 3's key") << false << "key 3"
                                    << "Metadata"
                                    << "Preset 3" << QStringList{};
    QTest::newRow("a slider step") << false << "slider step"
                                   << "Metadata"
                                   << "Tuning position 254" << QStringList{};
    QTest::newRow("PlayPause") << false << "PlayPause"
                               << "PlaybackStatus"
                               << "Stopped" << QStringList{};
    QTest::newRow("Stop") << false << "Stop"
                          << "PlaybackStatus"
                          << "Stopped" << QStringList{};
    QTest::newRow("Previous") << false << "Previous"
                              << "Metadata"
                              << "Preset 9" << QStringList{};
    const QString unpluggedControl = "/dev/parport0: PPWCONTROL: No such device.";
    const QString unpluggedData = "/dev/parport0: PPWDATA: No such device.";
    QTest::newRow("a failed OFF/ON click") << true << "click OFF/ON"
                                           << "PlaybackStatus"
                                           << "Playing" << QStringList{unpluggedControl};
    QTest::newRow("a failed PlayPause") << true << "PlayPause"
                                        << "PlaybackStatus"
                                        << "Playing" << QStringList{unpluggedControl};
    QTest::newRow("a failed Next") << true << "Next"
                                   << "Metadata"
                                   << "Preset 1" << QStringList{unpluggedData};
}

void MprisTest::everyChangeIsAnnounced() {
    QFETCH(bool, unplugged);
    QFETCH(QString, action);
    QFETCH(QString, property);
    QFETCH(QString, value);
    QFETCH(QStringList, boxes);
    port_->unplugged = unplugged;
    MessageBoxWatcher watcher;

    act(action);
    // The property alone, with the value the bus reads now: a step may announce it more than
    // once as it goes, and must end with the state that stands.
    const QString announced = QString(fm::kMprisPlayerInterface) + " " + property + "=" + value;
    QTRY_VERIFY(!heard_->changes.isEmpty());
    QCOMPARE(heard_->changes.last(), announced);
    QCOMPARE(heard_->changes.count(announced), heard_->changes.size());
    QCOMPARE(this->property(property), value);
    QCOMPARE(watcher.texts(), boxes);
}

FM_TEST(MprisTest, Widgets);
#include "MprisTest.moc"
