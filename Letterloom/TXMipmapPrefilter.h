#pragma once

#include <Letterloom/LetterloomExport.h>

#include <kernwell/KWRect.h>

#include <memory>
#include <vector>

/// The filter a glyph mipmap level is drawn through before it is sampled
/// at a smaller size: a separable windowed sinc whose pass band is 1 / s of
/// the level's Nyquist frequency for the sampling scale s (a Lanczos window
/// over the taps). The filter spreads an image by its radius on every side;
/// domain() reports the rectangle the filtered image covers.
///
/// Threads: a filter is read-only once made and may be shared.
class TX_EXPORT TXMipmapPrefilter {
public:
    /// The filter for sampling scale s (values below 1 are taken as 1).
    static std::shared_ptr<const TXMipmapPrefilter> make(double samplingScale);

    /// Taps on each side of the centre: ceil(2 s) − 1.
    int radius() const { return _radius; }
    double samplingScale() const { return _scale; }
    /// The weights from −radius to radius; they sum to 1.
    const std::vector<float>& weights() const { return _weights; }

    /// The filtered rectangle of a source rectangle: grown by the radius on
    /// every side.
    KWRect<int> domain(const KWRect<int>& source) const;
    /// Filters width × height values (rows first) into out, which receives
    /// domain(source) of them (rows first); outside the source is 0. The
    /// results are not clamped.
    void apply(const float* source, int width, int height, std::vector<float>& out) const;

private:
    TXMipmapPrefilter(double samplingScale);

    double _scale = 1.0;
    int _radius = 1;
    std::vector<float> _weights;
};
