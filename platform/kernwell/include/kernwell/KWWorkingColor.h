#pragma once

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWWorkingColorVector.h>
#include <kernwell/KernwellExport.h>

class KWColor;

/// A colour converted into a render's working colour space: four straight
/// floats and the space they are in. Renderers take the vector as it is;
/// conversion happens once, when the colour is made or assigned.
///
/// Components are not clamped (wide-gamut and extended-range colours keep
/// their values) and alpha is never converted.
class KW_EXPORT KWWorkingColor {
public:
    /// Transparent black (0, 0, 0, 0) in no colour space.
    KWWorkingColor();
    /// The colour converted into the working space.
    /// @throws KWNullPointerException when the colour or the working space has
    ///         no colour space.
    KWWorkingColor(const KWColor& color, const KWColorSpaceHandle& workingSpace);
    /// Components already in the working space, taken as they are.
    KWWorkingColor(const KWWorkingColorVector& rgba, const KWColorSpaceHandle& workingSpace);
    KWWorkingColor(float red, float green, float blue, float alpha, const KWColorSpaceHandle& workingSpace);

    /// Opaque white (1, 1, 1, 1) in the working space.
    static KWWorkingColor WHITE(const KWColorSpaceHandle& workingSpace);

    /// Converts the colour into this colour's working space, which stays.
    /// @throws KWNullPointerException when either has no colour space.
    KWWorkingColor& operator=(const KWColor& color);

    void getRGBA(float& red, float& green, float& blue, float& alpha) const;
    void getRGB(float& red, float& green, float& blue) const;
    const KWWorkingColorVector& getVector() const { return _rgba; }
    const KWColorSpaceHandle& getColorSpace() const { return _space; }
    float getAlpha() const { return _rgba.alpha(); }

    void setRGBA(float red, float green, float blue, float alpha);
    void setAlpha(float alpha) { _rgba[3] = alpha; }

    /// The colour as a KWColor of the working space.
    KWColor toColor() const;

    /// This colour composited over `background` with straight alpha (the
    /// Porter-Duff "over"): alpha = a + b·(1 - a), colour = (c·a +
    /// d·b·(1 - a)) / alpha; transparent black when both are transparent.
    /// The result is in this colour's space; a background in another space is
    /// converted first.
    /// @throws KWNullPointerException when the spaces differ and one is null.
    KWWorkingColor over(const KWWorkingColor& background) const;

    /// Equal components (exactly) in the same colour space.
    bool operator==(const KWWorkingColor& other) const;
    bool operator!=(const KWWorkingColor& other) const { return !(*this == other); }

private:
    KWWorkingColorVector _rgba{0.0f, 0.0f, 0.0f, 0.0f};
    KWColorSpaceHandle _space;
};
