#pragma once

#include <QSlider>
#include <QString>

#include <functional>

namespace fm {

// A slider that reports a change for every scroll action of the user (arrow keys, Page Up and
// Down, a click on the groove, the wheel, the end of a drag), even one that leaves the position
// as it was, and for a position set from code only when it moves. A screen reader reads its
// value as the text that `describeValue` gives for the position.
class TrackBar final : public QSlider {
    Q_OBJECT
public:
    TrackBar(std::function<QString(int position)> describeValue, QWidget* parent);

    // What a screen reader reads for the position now.
    QString valueText() const;

    // Where the handle's centre stands, in the slider's pixels, when it is at `position`: a whole
    // one, or between two, where it stands between the two centres.
    double handleCentre(double position) const;

signals:
    void changed();

private:
    void reportUnmovedAction();
    double handleCentreAt(int position) const;

    std::function<QString(int)> describeValue_;
};

}  // namespace fm
