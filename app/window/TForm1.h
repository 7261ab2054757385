#pragma once

#include <QScrollArea>

#include <functional>

#include "app/window/LatchButton.h"
#include "panel/Panel.h"

class QAction;
class QKeySequence;
class QLabel;
class QMenu;

namespace fm {
class TrackBar;
struct ScaleLook;
}  // namespace fm

// The panel's one window: a view of its Panel, which holds the state. Controls and handlers keep
// their designer names; each handler hands its event to the Panel through dispatch(), the one
// place where errors are caught and shown. Creating the window runs the panel's start-up
// sequence, so whatever must follow the panel from its first port write on watches it first.
class TForm1 final : public QScrollArea, private fm::PanelListener {
    Q_OBJECT
public:
    explicit TForm1(fm::Panel& panel, QWidget* parent = nullptr);
    ~TForm1() override;

    fm::Panel& panel() { return panel_; }
    const fm::Panel& panel() const { return panel_; }

    // Runs an action of the user's, from the window or from elsewhere on the desktop, and shows
    // the error it raises in the standard box.
    void dispatch(const std::function<void()>& action);

    // Shows the window in front of the others, un-minimised and with the focus, or the message
    // box that waits in it. A Wayland compositor gives the focus only for `activationToken`, one
    // of its own that a launcher had from it; X needs none, and it may be empty.
    void bringToFront(const QString& activationToken);

    // The context menu, made the first time it is asked for.
    QMenu& popupMenu();

    fm::LatchButton* Button1;  // "OFF/ON"
    fm::LatchButton* Button2;  // presets "1" to "7"
    fm::LatchButton* Button3;
    fm::LatchButton* Button4;
    fm::LatchButton* Button5;
    fm::LatchButton* Button6;
    fm::LatchButton* Button7;
    fm::LatchButton* Button8;
    QPushButton* Button9;       // "M"
    fm::LatchButton* Button10;  // presets "8" and "9"
    fm::LatchButton* Button11;
    QLabel* Label1;  // memory-mode indicator
    fm::TrackBar* TrackBar1;
    QLabel* Label3;  // frequency scale
    QAction* Stotys1;
    QAction* Max1;
    QAction* Min1;
    QAction* Ant1;
    QAction* Durys1;

    void FormCreate();
    void FormClose();
    void TrackBar1Change();
    void Button1Click();
    void Button9Click();
    void presetClick(int slot);
    void Button2Click() { presetClick(1); }
    void Button3Click() { presetClick(2); }
    void Button4Click() { presetClick(3); }
    void Button5Click() { presetClick(4); }
    void Button6Click() { presetClick(5); }
    void Button7Click() { presetClick(6); }
    void Button8Click() { presetClick(7); }
    void Button10Click() { presetClick(8); }
    void Button11Click() { presetClick(9); }
    void Max1Click();
    void Min1Click();
    void Ant1Click();
    void Durys1Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Handler = void (TForm1::*)();

    template <typename Button>
    Button* addButton(const char* name, const char* caption, int left, int width, Handler handler);
    void buildControls();
    void buildMenu();
    QAction* addMenuItem(const char* caption, const char* whatItDoes = "");
    void buildKeys();
    void pressOnKeys(QPushButton* button, const QList<QKeySequence>& keys);
    void openMenuAtFocus();
    fm::LatchButton* presetButton(int slot) const;
    void wire(QAction* item, Handler handler);
    void dispatchHandler(Handler handler);
    void fitFrameToDesign();

    void panelChanged(fm::PanelChange change) override;
    void showStation();
    void showIndicator();
    void showScale(const fm::ScaleLook& look);
    void showView();
    void describeRadio();
    void describeMemory();
    void describePresets();
    void showWhatPlays();
    bool viewIsFixed() const;
    fm::View viewShown() const;
    void setFixedView(Qt::WindowFlags border, QSize clientSize);
    void setStaysOnTop(bool onTop);
    void changeFlags(Qt::WindowFlags flags);

    fm::Panel& panel_;
    QWidget* canvas_;
    QMenu* PopupMenu1 = nullptr;
    bool placed_ = false;
    bool toldNoStayOnTop_ = false;
};
