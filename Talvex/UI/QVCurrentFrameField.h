#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVTimingCoordinator.h>

#include <ui/View.h>

#include <functional>
#include <memory>

class QVTimecodeFormatter;

/// The timeline's current-frame field: the current time's frame count shown
/// through a timecode formatter of scene times (frames, timecode or seconds
/// as the user's time display says), kept by the timing coordinator.
class QV_EXPORT QVCurrentFrameField : public ui::View, public QVTimingFrameField {
public:
    QVCurrentFrameField();
    ~QVCurrentFrameField() override;

    double doubleValue() const override { return _value; }
    /// Held to the minimum and maximum.
    void setDoubleValue(double value) override;
    double minimumValue() const { return _minimum; }
    void setMinimumValue(double value);
    double maximumValue() const { return _maximum; }
    void setMaximumValue(double value) override;
    void setAction(std::function<void()> action) override { _action = std::move(action); }
    /// Runs the action (as a committed entry does).
    void sendAction();
    QVTimecodeFormatter* timecodeFormatter() const override { return _formatter.get(); }
    /// The text the field shows.
    std::string stringValue() const;

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    std::unique_ptr<QVTimecodeFormatter> _formatter;
    std::function<void()> _action;
    double _value = 0;
    double _minimum = 0;
    double _maximum = 1e300;
};
