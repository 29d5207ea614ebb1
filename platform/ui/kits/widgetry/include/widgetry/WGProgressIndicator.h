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

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    bool _animating = false;
    int _phase = 0;
};
