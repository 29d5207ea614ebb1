#pragma once

#include <Talvex/TalvexExport.h>

#include <memory>
#include <string>

class KWBitmap;

/// The level meter of the audio list: one linear amplitude (1.0 full scale)
/// shown as a bar lit from the bottom, a peak-hold line and a clip light.
/// The model of the view: values, detents, the hold and the clip light,
/// and the rectangles a drawing fills. Times are seconds of a steady clock,
/// given by the caller. Main thread.
class QV_EXPORT QVAudioPeakMeter {
public:
    /// With the built-in images of the bar and the clip light.
    QVAudioPeakMeter();

    // --- Images ---------------------------------------------------------------------------------
    // The bar unlit (inactive) and lit (active), the clip light off and on;
    // each image's size is the meter's (or the light's) image size.

    void setMeterImage(std::shared_ptr<const KWBitmap> image, bool active);
    void setPeakImage(std::shared_ptr<const KWBitmap> image, bool active);
    const std::shared_ptr<const KWBitmap>& meterImage(bool active) const { return _meterImage[active ? 1 : 0]; }
    const std::shared_ptr<const KWBitmap>& peakImage(bool active) const { return _peakImage[active ? 1 : 0]; }
    /// The size of the meter (or clip light) image set last; 0 × 0 for none.
    struct ImageSize {
        int width = 0;
        int height = 0;
        bool operator==(const ImageSize&) const = default;
    };
    ImageSize meterImageSize() const { return _meterImageSize; }
    ImageSize peakImageSize() const { return _peakImageSize; }
    /// The meter's image of the core framework's bundle by name ("<name>.png"
    /// among its resources, drawn by scripts/make-interface-images.py), as
    /// premultiplied ARGB; when the file cannot be read, the same picture
    /// made here (builtInImage; logged); null for a name of neither.
    static std::shared_ptr<const KWBitmap> resourceImage(const std::string& name);
    /// The meter's artwork made in code, as the resources hold it:
    /// "M_AudioList_MasterAudioMeter-Off" and "-On" (a 12 × 100 bar: dark
    /// grey; green rising through yellow to red) and
    /// "M_AudioList_MasterAudioLevelClipIndicator-Off" and "-On" (12 × 8:
    /// dark red; red). Null for any other name.
    static std::shared_ptr<const KWBitmap> builtInImage(const std::string& name);
    /// Draws the meter over all of `target` (ARGB8, premultiplied, its first
    /// row the top; y below counts from the bottom): the unlit bar in (1, 2,
    /// w − 2, h − 1) with h = height − clip light height − 2; the bottom
    /// display × image height of the lit bar in (1, 2, w − 2, d − 1), d =
    /// floor(display × h), when d isn't 0; a white line (1, p, w − 2, 1), p =
    /// floor(hold × h), when p isn't 0; the clip light, on or off, at (0, h +
    /// 2) in its own size. Images are scaled to nearest pixels and drawn
    /// source over.
    void draw(KWBitmap& target) const;
    /// The same with the clip light image of the caller's choosing (none:
    /// no light and a bar 2 below the top).
    void drawVerticalMeter(KWBitmap& target, const KWBitmap* peak) const;

    /// The value is held to [min, max] (0 and 2 at first); a value above
    /// the peak-light value (1.0) lights the clip light.
    void setValue(double value, double now);
    double value() const { return _value; }
    /// 0 … 1: the bar's height (a fader position of the value).
    double displayValue() const { return _displayValue; }
    double peakHoldValue() const { return _peakHoldValue; }
    /// How long the hold line stays after a loud value: 1 second.
    double peakHoldTime() const { return _peakHoldTime; }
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
    /// The clip light off; a redraw.
    void resetPeakIndicator();

    double _maxValue = 2.0;
    double _minValue = 0.0;
    double _value = 0.0;
    double _peakLightValue = 1.0;
    double _displayValue = 0.0;
    double _peakHoldValue = 0.0;
    double _peakHoldTime = 1.0;
    double _peakExpirationTime = 0.0;
    double _lastPeakTime = -1.0;
    int _redraws = 0;
    std::shared_ptr<const KWBitmap> _meterImage[2];
    std::shared_ptr<const KWBitmap> _peakImage[2];
    ImageSize _meterImageSize;
    ImageSize _peakImageSize;
};
