#pragma once

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KernwellExport.h>

/// A colour: red, green, blue and alpha as floats in a colour space.
///
/// On this platform a KWColor in sRGB also serves as the system colour (what
/// colour wells, preferences and the interface hand around).
///
/// Components are not clamped: a colour converted into a smaller gamut may
/// have components below 0 or above 1. Alpha is never converted. In a grey
/// space the grey level is the red component; reading a colour into a grey
/// space gives the grey level in red, green and blue.
class KW_EXPORT KWColor {
public:
    /// Transparent black (0, 0, 0, 0) in no colour space.
    KWColor();
    /// An opaque colour (alpha 1).
    KWColor(float red, float green, float blue, const KWColorSpaceHandle& space);
    KWColor(float red, float green, float blue, float alpha, const KWColorSpaceHandle& space);

    /// Opaque white (1, 1, 1, 1) in sRGB.
    static KWColor WHITE();

    float getRed() const { return _red; }
    float getGreen() const { return _green; }
    float getBlue() const { return _blue; }
    float getAlpha() const { return _alpha; }
    const KWColorSpaceHandle& getColorSpace() const { return _space; }

    /// The components in the given space, converted when it differs from the
    /// colour's own; alpha is copied.
    /// @throws KWNullPointerException when either space is null.
    /// @throws KWUnsupportedOperationException when a space is neither RGB nor grey.
    void getRGBA(const KWColorSpaceHandle& space, float& red, float& green, float& blue, float& alpha) const;
    void getRGB(const KWColorSpaceHandle& space, float& red, float& green, float& blue) const;

    /// Replaces the components, which are given in the colour's own space.
    void setRGBA(float red, float green, float blue, float alpha);

private:
    float _red = 0.0f;
    float _green = 0.0f;
    float _blue = 0.0f;
    float _alpha = 0.0f;
    KWColorSpaceHandle _space;
};
