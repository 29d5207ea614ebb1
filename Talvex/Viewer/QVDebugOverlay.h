#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVOverlay.h>

#include <vector>

/// A developer's overlay plotting the process's metrics (KWMetric) as one
/// strip per metric across the viewer: the range's bottom and top in white,
/// its middle in grey, the kept samples in the metric's colour, oldest at
/// the left. Mouse presses and drags only redraw.
class QV_EXPORT QVDebugOverlay : public QVOverlay {
public:
    using QVOverlay::QVOverlay;
    ~QVDebugOverlay() override;

    /// A metric's strip: bottom y and height in view pixels.
    struct Strip {
        int y = 0;
        int height = 0;
    };
    /// The strips of n metrics over a view H pixels high: H ÷ n each, from
    /// the bottom; none (and no division) for no metric.
    static std::vector<Strip> strips(int viewHeight, int metricCount);

    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

    /// The strips of the last draw.
    const std::vector<Strip>& lastStrips() const { return _lastStrips; }

private:
    bool _initializedGL = false;
    std::vector<Strip> _lastStrips;
};
