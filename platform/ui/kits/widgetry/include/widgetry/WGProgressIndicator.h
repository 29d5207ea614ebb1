#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/View.h>

/// The kit's indeterminate progress indicator: a spinner of twelve spokes
/// drawn while it animates. Each step of the animation moves the bright
/// spoke on by one.
class WG_EXPORT WGProgressIndicator : public ui::View {
public:
    using ui::View::View;
    ~WGProgressIndicator() override;

    bool isAnimating() const { return _animating; }
    virtual void startAnimation(void* sender);
    virtual void stopAnimation(void* sender);
    /// Moves the bright spoke on (the window's timer calls it while animating).
    void animationStep();
    int phase() const { return _phase; }

    /// A determinate indicator draws a bar filled from its minimum to its
    /// value instead of the spinner.
    bool isIndeterminate() const { return _indeterminate; }
    void setIndeterminate(bool indeterminate);
    double minValue() const { return _min; }
    double maxValue() const { return _max; }
    double doubleValue() const { return _value; }
    void setMinValue(double value);
    void setMaxValue(double value);
    void setDoubleValue(double value);

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    bool _animating = false;
    int _phase = 0;
    bool _indeterminate = true;
    double _min = 0.0;
    double _max = 100.0;
    double _value = 0.0;
};
