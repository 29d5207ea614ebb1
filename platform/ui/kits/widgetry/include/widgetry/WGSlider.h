#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/View.h>

#include <functional>

/// The kit's horizontal slider: a value between a minimum and a maximum,
/// shown as a knob on a track. A press on the track moves the knob there
/// and a drag follows the pointer; each change sends the action (every
/// move while continuous, else once at the release).
class WG_EXPORT WGSlider : public ui::View {
public:
    using Action = std::function<void(WGSlider& sender)>;

    explicit WGSlider(const ui::Rect& frame = ui::Rect());
    ~WGSlider() override;

    double doubleValue() const { return _value; }
    /// Sets the value, held to the range, without sending the action.
    void setDoubleValue(double value);
    double minValue() const { return _min; }
    double maxValue() const { return _max; }
    /// The range; the value is held to it. A maximum below the minimum
    /// becomes the minimum.
    void setRange(double minimum, double maximum);
    bool isContinuous() const { return _continuous; }
    void setContinuous(bool on) { _continuous = on; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool on);

    const Action& action() const { return _action; }
    void setAction(Action action) { _action = std::move(action); }
    /// Sent when a press starts tracking and when its release ends it.
    void setTrackingActions(Action begin, Action end)
    {
        _beginTracking = std::move(begin);
        _endTracking = std::move(end);
    }
    void sendAction();
    /// Sent for the second press of a double click instead of tracking it
    /// (an owner's field then takes the value typed); none unless set.
    void setDoubleClickAction(Action action) { _doubleClick = std::move(action); }

    /// The knob's diameter and the track's ends (the knob's centre runs from
    /// the bounds' minimum x + half the knob to the maximum x − half).
    static constexpr double kKnobSize = 11;
    /// The value at an x of the view's bounds (held to the range).
    double valueAtX(double x) const;
    /// The x of the knob's centre for a value.
    double xForValue(double value) const;

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    double _value = 0;
    double _min = 0;
    double _max = 1;
    bool _continuous = true;
    bool _enabled = true;
    bool _tracking = false;
    Action _action;
    Action _beginTracking;
    Action _endTracking;
    Action _doubleClick;
};
