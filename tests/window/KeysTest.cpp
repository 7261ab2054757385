/*
 * Drives the window by key and wheel events and checks the outcome in three places: the port
 * writes in the folder's journal, the presets saved in data.ctf, and the widget that has the
 * focus. A data row gives the view, the focused control and the strokes; focusIn brings the window
 * to that state, and it has to be active before keys are sent, since they go to the focus widget.
 * Holding a key down takes another path, through the window system's event entry, because only
 * there can a press be marked as a repeat.
 */
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <sys/inotify.h>
#include <unistd.h>

#include <array>

#include "app/window/TForm1.h"
#include "app/window/TrackBar.h"
#include "posix/FileDescriptor.h"
#include "tests/support/TestMain.h"
#include "tests/window/WindowSupport.h"

using fm::test::presetBytes;
using fm::test::ShownWindow;
using fm::test::WorkFolder;

// The window driven from the keyboard alone: the keys for the buttons, Return and Enter on the
// focused button, and the compact view's focus chain, which must not scroll the view.
class KeysTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void keys_data();
    void keys();
    void tabInTheCompactViewSkipsTheSlider();
    void theFullViewTakesTheSliderBack();
    void compactViewNeverScrolls_data();
    void compactViewNeverScrolls();
    void heldKeyPressesOnce_data();
    void heldKeyPressesOnce();
    void shiftF10OpensTheMenuAtTheFocus_data();
    void shiftF10OpensTheMenuAtTheFocus();
    void theMenuFromTheKeyboardChoosesAView();

private:
    void activate();
    void showCompactView();
    QWidget* focusIn(bool compact, const QString& name);

    // The window and its work folder for one row; the journal is compared against the writes it
    // already had at start, not against an empty one.
    std::unique_ptr<ShownWindow> shown_;
};

using Strokes = QList<int>;

namespace {

// Preset n holds station 10 * n, while start-up leaves the slider on station 100, which no preset
// has. A store therefore shows up as a 100 in the table.
const QList<int> kPresets{10, 20, 30, 40, 50, 60, 70, 80, 90};

// Packs key and modifiers into one int so that a list of strokes fits a data column;
// QKeyCombination::fromCombined takes it apart again. Ctrl+1 becomes 0x04000000 | 0x31 =
// 0x04000031.
int stroke(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    return QKeyCombination(modifiers, key).toCombined();
}

// Gives the names reached by Tab, beginning with the control after start. One more Tab is sent
// after the last name is noted, so the focus ends a step past the list and a caller that goes on
// must set it anew. The window must be active, or there is no focus widget to ask.
QStringList focusChainFrom(QWidget* start, int steps) {
    QStringList chain;
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Tab);
    for (int i = 0; i < steps; ++i) {
        chain << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return chain;
}

// Holds the key down for a moment, as a keyboard does, which repeats it for as long: the press,
// then pairs of a release and a press marked as repeats, then the release; each reaches the
// window as the window system's key events do.
void holdDown(QWindow* window, int combined) {
    constexpr int kRepeats = 3;
    const auto key = QKeyCombination::fromCombined(combined);
    // The text a keyboard would send with the key, made from the key code: "3" for Key_3, "m" for
    // Key_M. This holds for keys whose code is their character, such as the letters and digits
    // used here.
    const QString text = QString(QChar(key.key())).toLower();
    const auto send = [&](QEvent::Type type, bool repeated) {
        // QTest::keyClick has no way to mark an event as a repeat, so the events go in where the
        // platform's own would, with the repeat flag as the last argument.
        qt_handleKeyEvent(window, type, key.key(), key.keyboardModifiers(), text, repeated);
    };
    send(QEvent::KeyPress, false);
    // With three repeats a held key amounts to four presses, so a handler that ignored the flag
    // would act four times.
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);
}

// Counts the saves of data.ctf in `folder` from its making on: each renames a new file over it.
// The new files' creations are watched too, or the kernel would merge the event of a rename into
// that of the one before.
class SaveCounter {
public:
    // The watch begins here, so saves made while the window started are not counted. The
    // descriptor does not block, which lets saves() end when the queue is empty instead of waiting
    // for another event.
    explicit SaveCounter(const QString& folder)
        : events_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        ::inotify_add_watch(events_.get(), QFile::encodeName(folder).constData(),
                            IN_CREATE | IN_MOVED_TO);
    }

    // The saves since it was made, or since it was last asked.
    int saves() const {
        // Reading takes the events out of the kernel's queue, so a second call counts from this
        // one on, even though the method is const.
        int count = 0;
        // The bytes are read as inotify_event structures, which need that type's alignment.
        alignas(inotify_event) std::array<char, 4096> buffer;
        // One read may bring many events, and a queue longer than the buffer needs several reads.
        // The loop ends on the failing read that an empty non-blocking descriptor gives.
        for (ssize_t got; (got = ::read(events_.get(), buffer.data(), buffer.size())) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                // The mask is tested before the name because an event can come without a name.
                // Creations are passed over, so a save counts once, at its rename.
                count += (event->mask & IN_MOVED_TO) && QByteArray(event->name) == "data.ctf";
                // Events vary in length: the fixed part is followed by len bytes of name, padding
                // included. A name padded to 16 bytes after the 16-byte structure moves on by 32.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    fm::FileDescriptor events_;
};

}  // namespace

void KeysTest::init() {
    shown_ = std::make_unique<ShownWindow>(kPresets, QStringList{"write 0x378 100"});
}

void KeysTest::cleanup() {
    shown_.reset();
}

// Offscreen there is no user to click the window forward, and a key sent to an inactive window
// would find no focus widget.
void KeysTest::activate() {
    QApplication::setActiveWindow(&shown_->form);
    QVERIFY(QTest::qWaitForWindowActive(&shown_->form));
}

// The window is waited for until it is visible, and then activated again, since the change of view
// may cost it its active state.
void KeysTest::showCompactView() {
    shown_->form.dispatch([this] { shown_->form.Min1Click(); });
    QTRY_VERIFY(shown_->form.isVisible());
    activate();
}

// Shows the compact or the full view, active, with the focus on the control `name`.
QWidget* KeysTest::focusIn(bool compact, const QString& name) {
    if (compact) {
        showCompactView();
    } else {
        activate();
    }
    // Found by object name after the view is chosen, because the change of view decides which
    // controls can take the focus.
    auto* focused = shown_->form.findChild<QWidget*>(name);
    focused->setFocus();
    // require is used and not QVERIFY, which expands to a plain return and cannot stand in a
    // function that returns a value.
    fm::test::require(QTest::qWaitFor([&] { return QApplication::focusWidget() == focused; }),
                      "the focus never reached " + name);
    return focused;
}

void KeysTest::keys_data() {
    QTest::addColumn<bool>("compact");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<Strokes>("strokes");
    // The port writes expected after those of start-up, in order. An empty list says that the
    // strokes must not touch the port.
    QTest::addColumn<QStringList>("written");
    // The table expected in data.ctf at the end, whether or not the strokes caused a save.
    QTest::addColumn<QList<int>>("presets");

    const QList<int> asStarted = kPresets;
    QTest::newRow("1 on the top row recalls preset 1")
        << false << "Button1" << Strokes{stroke(Qt::Key_1)} << QStringList{"write 0x378 10"}
        << asStarted;
    // The keypad's digits have the same key codes as the top row and differ only in the modifier,
    // so both forms are tried.
    QTest::newRow("9 on the keypad recalls preset 9")
        << false << "Button1" << Strokes{stroke(Qt::Key_9, Qt::KeypadModifier)}
        << QStringList{"write 0x378 90"} << asStarted;
    QTest::newRow("5 on the keypad with the slider focused")
        << false << "TrackBar1" << Strokes{stroke(Qt::Key_5, Qt::KeypadModifier)}
        << QStringList{"write 0x378 50"} << asStarted;
    QTest::newRow("7 on the top row with a preset focused")
        << false << "Button3" << Strokes{stroke(Qt::Key_7)} << QStringList{"write 0x378 70"}
        << asStarted;
    // The slider goes from 155 to 156, and the station written is 255 - 156 = 99: moving right
    // lowers the station.
    QTest::newRow("the slider keeps its arrow keys")
        << false << "TrackBar1" << Strokes{stroke(Qt::Key_Right)} << QStringList{"write 0x378 99"}
        << asStarted;
    // Station 100, the one shown, replaces the 20 in the second place. Storing tunes nothing, so
    // no write is expected.
    QTest::newRow("M, 2, M stores the station shown as preset 2")
        << false << "Button1" << Strokes{stroke(Qt::Key_M), stroke(Qt::Key_2), stroke(Qt::Key_M)}
        << QStringList{} << QList<int>{10, 100, 30, 40, 50, 60, 70, 80, 90};
    QTest::newRow("M, 8 on the keypad, M stores preset 8")
        << false << "TrackBar1"
        << Strokes{stroke(Qt::Key_M), stroke(Qt::Key_8, Qt::KeypadModifier), stroke(Qt::Key_M)}
        << QStringList{} << QList<int>{10, 20, 30, 40, 50, 60, 70, 100, 90};
    QTest::newRow("Return presses the focused preset")
        << false << "Button5" << Strokes{stroke(Qt::Key_Return)} << QStringList{"write 0x378 40"}
        << asStarted;
    QTest::newRow("Enter presses the focused OFF/ON")
        << false << "Button1" << Strokes{stroke(Qt::Key_Enter, Qt::KeypadModifier)}
        << QStringList{"write 0x37a 2"} << asStarted;
    // Memory mode is left on at the end here, yet the file already has the new station: the store
    // itself saves, without waiting for the mode to end.
    QTest::newRow("Return on M enters memory mode, 4 stores")
        << false << "Button9" << Strokes{stroke(Qt::Key_Return), stroke(Qt::Key_4)} << QStringList{}
        << QList<int>{10, 20, 30, 100, 50, 60, 70, 80, 90};
    QTest::newRow("Return on the slider does nothing")
        << false << "TrackBar1" << Strokes{stroke(Qt::Key_Return)} << QStringList{} << asStarted;
    // With Ctrl held the digit is a different shortcut and must not recall; Shift and the others
    // are not tried.
    QTest::newRow("Ctrl+1 is no preset key")
        << false << "Button1" << Strokes{stroke(Qt::Key_1, Qt::ControlModifier)} << QStringList{}
        << asStarted;
    // The "M" button is disabled in this view. If its key still worked, the 3 would overwrite
    // preset 3 with station 100 instead of tuning to 30.
    QTest::newRow("M in the compact view does nothing, so 3 recalls")
        << true << "Button1" << Strokes{stroke(Qt::Key_M), stroke(Qt::Key_3)}
        << QStringList{"write 0x378 30"} << asStarted;
    // Two presses switch the radio off and on again, giving the control values 2 and then 0.
    QTest::newRow("Return in the compact view presses the focused OFF/ON")
        << true << "Button1" << Strokes{stroke(Qt::Key_Return), stroke(Qt::Key_Return)}
        << QStringList{"write 0x37a 2", "write 0x37a 0"} << asStarted;
}

void KeysTest::keys() {
    QFETCH(bool, compact);
    QFETCH(QString, focus);
    QFETCH(Strokes, strokes);
    QFETCH(QStringList, written);
    QFETCH(QList<int>, presets);

    QWidget* const focused = focusIn(compact, focus);
    for (const int combined : strokes) {
        const auto key = QKeyCombination::fromCombined(combined);
        // Each stroke goes to whatever has the focus by then, as real typing would, so a stroke
        // that moved the focus would affect the ones after it.
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
    }
    QCOMPARE(shown_->folder.journal(), shown_->journalAtStart + written);
    QCOMPARE(shown_->folder.read("data.ctf"), presetBytes(presets));
    // None of these keys may carry the focus off, not even a digit that presses a different
    // button.
    QCOMPARE(QApplication::focusWidget(), focused);
}

void KeysTest::tabInTheCompactViewSkipsTheSlider() {
    showCompactView();
    // Ten controls take part, so 22 steps go round twice and two further, which shows that the
    // chain closes on itself without a detour to the slider.
    const QStringList chain = focusChainFrom(shown_->form.Button1, 22);
    // Button9 is absent because it is disabled in this view, and TrackBar1 because the view leaves
    // it out.
    const QStringList once{"Button2", "Button3", "Button4",  "Button5",  "Button6",
                           "Button7", "Button8", "Button10", "Button11", "Button1"};
    QCOMPARE(chain, once + once + QStringList({"Button2", "Button3"}));
    // A scroll area moves its contents to show a child that gets the focus by Tab. Both bars at 0
    // and the contents at the origin show that this never happened.
    QCOMPARE(shown_->form.horizontalScrollBar()->value(), 0);
    QCOMPARE(shown_->form.verticalScrollBar()->value(), 0);
    QCOMPARE(shown_->form.widget()->pos(), QPoint(0, 0));
    // The arrows on a button move the focus along the row, never to the slider.
    shown_->form.Button11->setFocus();
    QTest::keyClick(shown_->form.Button11, Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), shown_->form.Button1);
    QCOMPARE(shown_->folder.journal(), shown_->journalAtStart);
}

void KeysTest::theFullViewTakesTheSliderBack() {
    showCompactView();
    shown_->form.dispatch([this] { shown_->form.Max1Click(); });
    QTRY_VERIFY(shown_->form.isVisible());
    activate();
    // Back in the full view the slider stands between "OFF/ON" and preset 1 in the tab order.
    QCOMPARE(focusChainFrom(shown_->form.Button11, 3),
             (QStringList{"Button1", "TrackBar1", "Button2"}));
    // focusChainFrom left the focus one step past its list, so the start is set again before the
    // next Tab.
    shown_->form.Button1->setFocus();
    QTest::keyClick(shown_->form.Button1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), shown_->form.TrackBar1);
    // One step left is 155 to 154, and 255 - 154 gives station 101; the write proves that the
    // slider works again and not only takes the focus.
    QTest::keyClick(shown_->form.TrackBar1, Qt::Key_Left);
    QCOMPARE(shown_->folder.journal(), shown_->journalAtStart + QStringList{"write 0x378 101"});
}

void KeysTest::compactViewNeverScrolls_data() {
    QTest::addColumn<Strokes>("strokes");
    // A null point marks a row that has keys and no wheel. Otherwise it is the wheel's angle in
    // eighths of a degree, 120 to one notch.
    QTest::addColumn<QPoint>("wheel");
    QTest::newRow("Page Down on a button") << Strokes{stroke(Qt::Key_PageDown)} << QPoint();
    QTest::newRow("wheel down") << Strokes{} << QPoint(0, -120);
    QTest::newRow("wheel right") << Strokes{} << QPoint(-120, 0);
}

void KeysTest::compactViewNeverScrolls() {
    QFETCH(Strokes, strokes);
    QFETCH(QPoint, wheel);
    showCompactView();
    shown_->form.Button11->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), shown_->form.Button11);
    for (const int combined : strokes) {
        const auto key = QKeyCombination::fromCombined(combined);
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
    }
    if (!wheel.isNull()) {
        // Where a real turn of the wheel over a button ends up: the buttons pass it on.
        const QPoint at = shown_->form.Button11->geometry().center();
        // Sent to the viewport directly, since that is where a scroll area takes the wheel and
        // would scroll.
        QWheelEvent event(at, shown_->form.viewport()->mapToGlobal(at), {}, wheel, Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(shown_->form.viewport(), &event);
    }
    QCOMPARE(shown_->form.horizontalScrollBar()->value(), 0);
    QCOMPARE(shown_->form.verticalScrollBar()->value(), 0);
    QCOMPARE(shown_->form.widget()->pos(), QPoint(0, 0));
    // Neither the key nor the wheel may tune the radio by way of the hidden slider.
    QCOMPARE(shown_->folder.journal(), shown_->journalAtStart);
}

void KeysTest::heldKeyPressesOnce_data() {
    QTest::addColumn<Strokes>("held");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QList<int>>("presets");
    // Saves are counted because the final table alone cannot show repetition: recalling preset 3
    // four times leaves the same file as recalling it once.
    QTest::addColumn<int>("saves");
    QTest::newRow("3 on the top row recalls preset 3 once")
        << Strokes{stroke(Qt::Key_3)} << QStringList{"write 0x378 30"} << kPresets << 1;
    QTest::newRow("6 on the keypad recalls preset 6 once")
        << Strokes{stroke(Qt::Key_6, Qt::KeypadModifier)} << QStringList{"write 0x378 60"}
        << kPresets << 1;
    // Memory mode once on and once off: the store saves, and so does the end of memory mode.
    QTest::newRow("M, 2, M stores preset 2 once")
        << Strokes{stroke(Qt::Key_M), stroke(Qt::Key_2), stroke(Qt::Key_M)} << QStringList{}
        << QList<int>{10, 100, 30, 40, 50, 60, 70, 80, 90} << 2;
}

// For the "M" row repeats would be ruinous: four toggles bring memory mode back to off, and the 2
// would then recall instead of store.
void KeysTest::heldKeyPressesOnce() {
    QFETCH(Strokes, held);
    QFETCH(QStringList, written);
    QFETCH(QList<int>, presets);
    QFETCH(int, saves);
    activate();
    // Made after the window is active and before the first key, so that the count covers the held
    // keys alone.
    const SaveCounter counter(shown_->folder.root());
    for (const int combined : held) {
        // Key events from the window system are addressed to the QWindow, not to the widget on it.
        holdDown(shown_->form.windowHandle(), combined);
    }
    QCOMPARE(shown_->folder.journal(), shown_->journalAtStart + written);
    QCOMPARE(shown_->folder.read("data.ctf"), presetBytes(presets));
    QCOMPARE(counter.saves(), saves);
}

void KeysTest::shiftF10OpensTheMenuAtTheFocus_data() {
    QTest::addColumn<bool>("compact");
    QTest::addColumn<QString>("focus");
    QTest::newRow("OFF/ON") << false << "Button1";
    QTest::newRow("the slider") << false << "TrackBar1";
    QTest::newRow("preset 4") << false << "Button5";
    QTest::newRow("M") << false << "Button9";
    QTest::newRow("preset 9 in the compact view") << true << "Button11";
}

void KeysTest::shiftF10OpensTheMenuAtTheFocus() {
    QFETCH(bool, compact);
    QFETCH(QString, focus);
    QWidget* const focused = focusIn(compact, focus);
    QMenu& menu = shown_->form.popupMenu();
    // F10 alone comes first and must leave the menu closed; otherwise the Shift in the real stroke
    // would prove nothing.
    QTest::keyClick(focused, Qt::Key_F10);
    QVERIFY(!menu.isVisible());

    QTest::keyClick(focused, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(menu.isVisible());
    // Both the control and the menu are compared in screen coordinates. Any point inside the
    // control will do as the menu's corner, its far edges included.
    const QRect control(focused->mapToGlobal(QPoint(0, 0)), focused->size());
    QVERIFY2(control.contains(menu.pos()),
             qPrintable(QStringLiteral("the menu opened at (%1, %2), beside %3 at (%4, %5)")
                            .arg(menu.x())
                            .arg(menu.y())
                            .arg(focus)
                            .arg(control.x())
                            .arg(control.y())));
    QStringList captions;
    for (const QAction* item : menu.actions()) {
        captions << item->text();
    }
    QCOMPARE(captions, (QStringList{"Stotys", "Max", "Min", "Ant", "Durys"}));
    // The menu is closed from the keyboard too, and opening and leaving it must write nothing to
    // the port.
    QTest::keyClick(&menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu.isVisible());
    QCOMPARE(shown_->folder.journal(), shown_->journalAtStart);
}

// Up from the menu's end passes "Durys" and "Ant" and skips the view item that is disabled.
void KeysTest::theMenuFromTheKeyboardChoosesAView() {
    activate();
    QMenu& menu = shown_->form.popupMenu();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(menu.isVisible());
    // The steps go to "Durys", "Ant" and "Min", the last of which is the view to choose while the
    // full one is shown.
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}) {
        QTest::keyClick(&menu, key);
    }
    QCOMPARE(menu.activeAction(), shown_->form.Min1);
    QTest::keyClick(&menu, Qt::Key_Return);
    // The choice is confirmed by its effect, the compact view's size and the disabled "M", once
    // the window has had time to change.
    QTRY_COMPARE(shown_->form.size(), QSize(314, 25));
    QVERIFY(!shown_->form.Button9->isEnabled());
}

FM_TEST(KeysTest);
#include "KeysTest.moc"
