#pragma once

#include <QScrollArea>

#include "StationMemory.h"
#include "Tuner.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace fm {
class Port;
class TrackBar;
}  // namespace fm

// The panel's one window. Controls and handlers keep their designer names; every handler runs
// through dispatch(), the one place where errors are caught and shown. Creating the window runs
// the start-up sequence on `port`.
class TForm1 final : public QScrollArea {
    Q_OBJECT
public:
    explicit TForm1(fm::Port& port, QWidget* parent = nullptr);

    // tuneValue and radioOff
    fm::Tuner tuner;
    // presets and memoryMode
    fm::StationMemory memory;

    QPushButton* Button1;  // "OFF/ON"
    QPushButton* Button2;  // presets "1" to "7"
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button6;
    QPushButton* Button7;
    QPushButton* Button8;
    QPushButton* Button9;   // "M"
    QPushButton* Button10;  // presets "8" and "9"
    QPushButton* Button11;
    QLabel* Label1;  // memory-mode indicator
    fm::TrackBar* TrackBar1;
    QLabel* Label3;  // frequency scale
    QMenu* PopupMenu1;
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

    void skaityt();
    void saugot();

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    using Handler = void (TForm1::*)();

    QPushButton* addButton(const char* name, const char* caption, int left, int width,
                           Handler handler);
    void buildControls();
    void buildMenu();
    void wire(QAction* item, Handler handler);
    void dispatch(Handler handler);
    void presetClick(int slot);
    void fitFrameToDesign();
    void setIndicatorCaption(const QString& caption);
    void setFixedView(Qt::WindowFlags border, QSize clientSize);
    void setStaysOnTop(bool onTop);
    void reshowAt(QPoint corner);

    QWidget* canvas_;
    bool dispatching_ = false;
    bool placed_ = false;
};
