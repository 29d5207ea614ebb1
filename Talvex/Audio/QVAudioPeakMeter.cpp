/*
 * Keeps the state of a level meter and paints it in software into an ARGB bitmap. A new amplitude
 * enters through setValue, which holds it to the range, turns it into a bar height and updates the
 * peak hold and the clip light. Drawing only reads that state and the four images set at
 * construction, which come from the bundle or are made in code. State changes bump a redraw
 * counter instead of painting, so the owner decides when to draw. Bitmap rows run from the top
 * while meter positions count from the bottom, so the drawing code flips y.
 */
#include <Talvex/Audio/QVAudioPeakMeter.h>

#include <Talvex/Application/detail/QVTalvexBundle.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWAudioMath.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWURL.h>
#include <runtime/Bundle.h>
#include <runtime/Log.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <exception>
#include <string>

namespace {

using Pixel = std::array<unsigned char, 4>; // alpha, red, green, blue

// The colour is asked for once per row, so a picture can vary from top to bottom but not across.
std::shared_ptr<KWBitmap> solidImage(int width, int height, const std::function<Pixel(int row)>& colour)
{
    auto image = std::make_shared<KWBitmap>(width, height, KWPixelFormat::kARGB8, KWColorSpaceCache::sRGB());
    for (int y = 0; y < height; ++y) {
        const Pixel p = colour(y);
        unsigned char* row = image->getRowAddress(y);
        for (int x = 0; x < width; ++x)
            std::copy(p.begin(), p.end(), row + 4 * x);
    }
    return image;
}

/// Source over: `src` (premultiplied) onto the pixel at `dst`.
void blend(const unsigned char* src, unsigned char* dst)
{
    // Because the source is premultiplied, only the target is weighted, and adding 127 rounds to
    // nearest. With alpha 128, source 100 over target 200 gives 100 + (200 * 127 + 127) / 255 =
    // 200. The cap at 255 matters only for a source colour larger than its alpha.
    const int a = src[0];
    for (int i = 0; i < 4; ++i)
        dst[i] = static_cast<unsigned char>(std::min(255, src[i] + (dst[i] * (255 - a) + 127) / 255));
}

/// Draws the part of `image` from row `fromBottom` of height `height`
/// (counted from its bottom) scaled into the rectangle (x, y, w, h) of
/// `target`, y from the bottom; nearest pixels.
void drawImage(KWBitmap& target, const KWBitmap& image, double partHeight, int x, int y, int w, int h)
{
    // Empty rectangles are normal here: a very low level gives a lit bar of height 0.
    if (w <= 0 || h <= 0 || partHeight <= 0.0)
        return;
    const int th = target.getHeight(), tw = target.getWidth();
    const int iw = image.getWidth(), ih = image.getHeight();
    for (int j = 0; j < h; ++j) {
        // In a target 110 high, y = 2 and j = 0 land on row 107. Rows and columns outside the
        // target are skipped, not an error.
        const int ty = th - 1 - (y + j);
        if (ty < 0 || ty >= th)
            continue;
        // Row j of the rectangle (from its bottom) shows the part's row at
        // the same fraction of its height, from the image's bottom.
        const int fromBottom = std::min(ih - 1, static_cast<int>((j + 0.5) * partHeight / h));
        // With partHeight 50 and h 49, j = 0 reads row 0 from the bottom and j = 48 reads row 49.
        const unsigned char* src = image.getRowAddress(ih - 1 - fromBottom);
        unsigned char* dst = target.getRowAddress(ty);
        for (int i = 0; i < w; ++i) {
            const int tx = x + i;
            if (tx < 0 || tx >= tw)
                continue;
            const int sx = std::min(iw - 1, static_cast<int>((i + 0.5) * iw / w));
            blend(src + 4 * sx, dst + 4 * tx);
        }
    }
}

} // namespace

QVAudioPeakMeter::QVAudioPeakMeter()
{
    setMeterImage(resourceImage("M_AudioList_MasterAudioMeter-Off"), false);
    setMeterImage(resourceImage("M_AudioList_MasterAudioMeter-On"), true);
    setPeakImage(resourceImage("M_AudioList_MasterAudioLevelClipIndicator-Off"), false);
    setPeakImage(resourceImage("M_AudioList_MasterAudioLevelClipIndicator-On"), true);
}

namespace {

QVAudioPeakMeter::ImageSize sizeOf(const std::shared_ptr<const KWBitmap>& image)
{
    return image ? QVAudioPeakMeter::ImageSize{image->getWidth(), image->getHeight()} : QVAudioPeakMeter::ImageSize{};
}

} // namespace

void QVAudioPeakMeter::setMeterImage(std::shared_ptr<const KWBitmap> image, bool active)
{
    // The size is taken before the move, which leaves the pointer empty.
    _meterImageSize = sizeOf(image);
    _meterImage[active ? 1 : 0] = std::move(image);
}

void QVAudioPeakMeter::setPeakImage(std::shared_ptr<const KWBitmap> image, bool active)
{
    _peakImageSize = sizeOf(image);
    _peakImage[active ? 1 : 0] = std::move(image);
}

std::shared_ptr<const KWBitmap> QVAudioPeakMeter::resourceImage(const std::string& name)
{
    std::shared_ptr<rt::Bundle> bundle = QVTalvexBundle();
    // An empty name or one with a slash never reaches the bundle lookup.
    const bool plain = !name.empty() && name.find('/') == std::string::npos;
    const std::string path = bundle && plain ? bundle->pathForResource(name, "png") : std::string();
    std::shared_ptr<KWBitmap> read;
    if (!path.empty()) {
        // A file that fails to decode counts as a missing one, so the exception doesn't escape
        // into the constructor and the built-in picture is tried.
        try {
            read = KWImageIO::readPNG(KWURL(KWString(path)));
        } catch (const std::exception&) {
            read.reset();
        }
    }
    if (!read || read->getPixelFormat().getChannelOrder() != KWPixelFormat::kRGBA8) {
        if (std::shared_ptr<const KWBitmap> own = builtInImage(name)) {
            rt::Log::warning("audio meter image \"" + name + "\" is missing; the meter draws its own");
            return own;
        }
        return nullptr;
    }
    // The meter draws premultiplied ARGB.
    const int width = read->getWidth(), height = read->getHeight();
    auto image = std::make_shared<KWBitmap>(width, height, KWPixelFormat::kARGB8, KWColorSpaceCache::sRGB());
    const bool premultiplied = read->isPremultiplied();
    for (int y = 0; y < height; ++y) {
        const unsigned char* from = read->getRowAddress(y);
        unsigned char* to = image->getRowAddress(y);
        for (int x = 0; x < width; ++x, from += 4, to += 4) {
            // Alpha moves from last byte to first. Straight colours are scaled by it: 200 at alpha
            // 128 becomes (200 * 128 + 127) / 255 = 100.
            const unsigned a = from[3];
            to[0] = static_cast<unsigned char>(a);
            for (int c = 0; c < 3; ++c)
                to[1 + c] = static_cast<unsigned char>(premultiplied ? from[c] : (from[c] * a + 127) / 255);
        }
    }
    return image;
}

std::shared_ptr<const KWBitmap> QVAudioPeakMeter::builtInImage(const std::string& name)
{
    if (name == "M_AudioList_MasterAudioMeter-Off")
        return solidImage(12, 100, [](int) { return Pixel{255, 40, 40, 40}; });
    if (name == "M_AudioList_MasterAudioMeter-On")
        return solidImage(12, 100, [](int row) {
            // Row 0 is the top: red at the top, yellow in the middle, green
            // at the bottom.
            const double f = 1.0 - row / 99.0; // 0 bottom … 1 top
            // Red is full over the upper half and green over the lower half. Row 0 gives (255, 0),
            // row 99 gives (0, 255). The divisor 99 belongs to the height of 100 and must change
            // with it.
            const auto red = static_cast<unsigned char>(std::lround(255 * std::min(1.0, 2 * f)));
            const auto green = static_cast<unsigned char>(std::lround(255 * std::min(1.0, 2 * (1 - f))));
            return Pixel{255, red, green, 0};
        });
    if (name == "M_AudioList_MasterAudioLevelClipIndicator-Off")
        return solidImage(12, 8, [](int) { return Pixel{255, 60, 0, 0}; });
    if (name == "M_AudioList_MasterAudioLevelClipIndicator-On")
        return solidImage(12, 8, [](int) { return Pixel{255, 255, 40, 40}; });
    return nullptr;
}

void QVAudioPeakMeter::draw(KWBitmap& target) const { drawVerticalMeter(target, peakImage(isClipLit()).get()); }

void QVAudioPeakMeter::drawVerticalMeter(KWBitmap& target, const KWBitmap* light) const
{
    const int width = target.getWidth(), height = target.getHeight();
    const int lightHeight = light ? light->getHeight() : 0;
    // A target 110 high with a light of 8 gives h = 100: the unlit bar fills y 2 to 100 and the
    // light y 102 to 109. The target isn't cleared first, so uncovered pixels keep their content.
    const double h = double(height) - lightHeight - 2.0;
    if (const auto& unlit = meterImage(false))
        drawImage(target, *unlit, unlit->getHeight(), 1, 2, width - 2, static_cast<int>(h - 1));
    // At display 0.5 and h = 100, the lit bar is 49 rows high and shows only the lower half of its
    // image. Colours thus stay at about the same height as the level moves, instead of the whole
    // gradient being squeezed.
    const double d = std::floor(_displayValue * h);
    if (d != 0.0)
        if (const auto& lit = meterImage(true))
            drawImage(target, *lit, _meterImageSize.height * _displayValue, 1, 2, width - 2, static_cast<int>(d - 1));
    const double p = std::floor(_peakHoldValue * h);
    // Painted after both bars so that they can't cover it. Four bytes of 255 are opaque white.
    if (p != 0.0) {
        const int ty = height - 1 - static_cast<int>(p);
        if (ty >= 0 && ty < height) {
            unsigned char* row = target.getRowAddress(ty);
            for (int x = 1; x < width - 1; ++x)
                std::fill(row + 4 * x, row + 4 * x + 4, static_cast<unsigned char>(255));
        }
    }
    if (light)
        drawImage(target, *light, light->getHeight(), 0, static_cast<int>(h + 2), light->getWidth(), lightHeight);
}

double QVAudioPeakMeter::levelAdjustForDetent(double x)
{
    if (std::fabs(x - 1.0) < 0.03)
        return 1.0;
    if (std::fabs(x - 2.0) < 0.03)
        return 2.0;
    return x;
}

// std::clamp needs its lower bound not above its upper one, so a maximum below the minimum acts as
// the minimum.
void QVAudioPeakMeter::ensureValidValue() { _value = std::clamp(_value, _minValue, std::max(_minValue, _maxValue)); }

void QVAudioPeakMeter::setValue(double v, double now)
{
    if (v == _value)
        return;
    _value = v;
    ensureValidValue();
    // The detent affects only the bar: 1.02 is shown as 1.0, but value() still answers 1.02.
    _displayValue = KWAmplitudeToFader(levelAdjustForDetent(_value));
    // This tests the value as given, before the range is applied. The light has no timeout and
    // stays on until resetPeakIndicator.
    if (v > _peakLightValue)
        _lastPeakTime = now;
    // A display of 0.8 at time 5 is held until 6. A 0.3 at 5.5 leaves the line alone, while a 0.2
    // at 6.2 pulls it down to 0.2.
    if (_displayValue > _peakHoldValue || now > _peakExpirationTime) {
        _peakHoldValue = _displayValue;
        _peakExpirationTime = now + _peakHoldTime;
    }
    ++_redraws;
}

// The clip light isn't touched, so a past overload stays visible after a reset.
void QVAudioPeakMeter::resetValue()
{
    if (_value != 0.0) {
        _value = 0.0;
        _displayValue = 0.0;
        ++_redraws;
    }
    _peakHoldValue = 0.0;
}

void QVAudioPeakMeter::setMinValue(double value)
{
    _minValue = value;
    ensureValidValue();
    ++_redraws;
}

void QVAudioPeakMeter::setMaxValue(double value)
{
    _maxValue = value;
    ensureValidValue();
    ++_redraws;
}

void QVAudioPeakMeter::mouseDown() { resetPeakIndicator(); }

void QVAudioPeakMeter::resetPeakIndicator()
{
    // -1.0 is the off mark that isClipLit compares with, so times passed to setValue must be
    // greater than it.
    _lastPeakTime = -1.0;
    ++_redraws;
}

// Repeats the arithmetic of drawVerticalMeter, so the two must change together. Height 110, light
// 8 and display 0.5 give a bar height of 100 and a lit height of 49.
QVAudioPeakMeter::Layout QVAudioPeakMeter::layout(double, double height, double peakImageHeight) const
{
    Layout out{};
    out.barHeight = height - peakImageHeight - 2.0;
    const double d = std::floor(_displayValue * out.barHeight);
    out.litHeight = d != 0.0 ? d - 1.0 : 0.0;
    out.holdY = std::floor(_peakHoldValue * out.barHeight);
    return out;
}
