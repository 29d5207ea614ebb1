#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVOverlay.h>

#include <ui/TextStyle.h>

#include <memory>
#include <string>
#include <vector>

class RSDrawableTexture;

/// A developer's overlay plotting the process's metrics (KWMetric) as one
/// strip per metric across the viewer: a label "name [minimum, maximum]" 20
/// pixels from the left at the bottom of the strip, the range's bottom and
/// top in white, its middle in grey, the kept samples in the metric's
/// colour, oldest at the left. Mouse presses and drags only redraw.
class QV_EXPORT QVDebugOverlay : public QVOverlay {
public:
    QVDebugOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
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
    /// The text of a metric's label: "%s [%g, %g]".
    static std::string labelText(const char* name, double minimum, double maximum);
    /// The labels of the last draw, in strip order.
    const std::vector<std::string>& lastLabels() const { return _lastLabels; }
    /// The label texture (made on the first draw) and its text attributes:
    /// white, bold system font of 32 points.
    const RSDrawableTexture* textTexture() const { return _textTexture.get(); }
    const ui::TextAttributes& textAttributes() const { return _textAttribs; }

private:
    /// Makes the label texture, 512 × 256.
    void initializeGL();
    /// Draws the label into the texture, sized to the text, and the texture
    /// at (0, 0) of the current transformation.
    void drawText(const char* name, double minimum, double maximum);

    bool _initializedGL = false;
    std::unique_ptr<RSDrawableTexture> _textTexture;
    ui::TextAttributes _textAttribs;
    std::vector<Strip> _lastStrips;
    std::vector<std::string> _lastLabels;
};
