#pragma once

#include <kernwell/KernwellExport.h>

class KWColor;

/// A colour kept as four floats in the colour-space cache's space number ID
/// (see KWColorSpaceCache::ColorSpaceID). ID 0 is the interface and parameter
/// space, sRGB: the preference colours (grid, guides, safe zones ...) are
/// kept there.
///
/// Instances exist for the IDs 0 to 10.
template <int ID = 0>
class KW_EXPORT KWManagedColorTemplate {
public:
    static constexpr int kColorSpaceID = ID;

    KWManagedColorTemplate() = default;
    KWManagedColorTemplate(float r, float g, float b, float a) : red(r), green(g), blue(b), alpha(a) {}

    /// Takes a system colour: on this platform a KWColor (system colours are
    /// sRGB KWColors, but any space is accepted). The colour is converted into
    /// the space ID and its red, green, blue and alpha there are stored.
    /// @throws what KWColor::getRGBA throws (a colour with no space).
    KWManagedColorTemplate& operator=(const KWColor& systemColor);

    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
};

extern template class KWManagedColorTemplate<0>;
extern template class KWManagedColorTemplate<1>;
extern template class KWManagedColorTemplate<2>;
extern template class KWManagedColorTemplate<3>;
extern template class KWManagedColorTemplate<4>;
extern template class KWManagedColorTemplate<5>;
extern template class KWManagedColorTemplate<6>;
extern template class KWManagedColorTemplate<7>;
extern template class KWManagedColorTemplate<8>;
extern template class KWManagedColorTemplate<9>;
extern template class KWManagedColorTemplate<10>;
