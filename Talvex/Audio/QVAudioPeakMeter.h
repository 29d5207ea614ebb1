#pragma once

#include <Talvex/TalvexExport.h>

/// The level meter of the audio list: one linear amplitude (1.0 full scale)
/// shown as a bar lit from the bottom, a peak-hold line and a clip light.
/// The model of the view: values, detents, the hold and the clip light,
/// and the rectangles a drawing fills. Times are seconds of a steady clock,
/// given by the caller. Main thread.
class QV_EXPORT QVAudioPeakMeter {
public:
    /// How long the hold line stays after a loud value.
    static constexpr double kPeakHoldTime = 1.0;

    /// The value is held to [min, max] (0 and 2 at first); a value above
    /// the peak-light value (1.0) lights the clip light.
    void setValue(double value, double now);
    double value() const { return _value; }
    /// 0 … 1: the bar's height (a fader position of the value).
    double displayValue() const { return _displayValue; }
    double peakHoldValue() const { return _peakHoldValue; }
    /// Value and bar to 0 (when the value isn't 0); the hold to 0 always.
    void resetValue();
    void setMinValue(double value);
    double minValue() const { return _minValue; }
    void setMaxValue(double value);
    double maxValue() const { return _maxValue; }
    void setPeakLightValue(double value) { _peakLightValue = value; }
    double peakLightValue() const { return _peakLightValue; }
    /// Whether the clip light is on; a click on the meter turns it off.
    bool isClipLit() const { return _lastPeakTime > -1.0; }
    void mouseDown();
    /// 1 within 0.03 of 1, 2 within 0.03 of 2, else the value.
    static double levelAdjustForDetent(double value);

    /// What a draw of a meter `width` × `height` with a clip light of
    /// `peakImageHeight` fills: the bar's height, the lit part's height (0:
    /// none) and the hold line's y (0: none).
    struct Layout {
        double barHeight;
        double litHeight;
        double holdY;
    };
    Layout layout(double width, double height, double peakImageHeight) const;

    /// Counts the redraws asked for (the view marks itself for display).
    int redraws() const { return _redraws; }

private:
    void ensureValidValue();

    double _maxValue = 2.0;
    double _minValue = 0.0;
    double _value = 0.0;
    double _peakLightValue = 1.0;
    double _displayValue = 0.0;
    double _peakHoldValue = 0.0;
    double _peakExpirationTime = 0.0;
    double _lastPeakTime = -1.0;
    int _redraws = 0;
};
