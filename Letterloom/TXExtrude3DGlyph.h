#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Vantrix/VxExtrusionParameters.h>

#include <kernwell/KWColorGamut.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWString.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWWorkingColorVector.h>

#include <cstdint>
#include <vector>

class QVRenderParams;
class TXTextObject;
class VxCamera;
class VxGraphBuilder;
class VxGroup;
class VxLightSet;
class VxMaterial;

/// The glow an extruded glyph carries, in the render's working colour space.
struct TX_EXPORT TX3DGlyphGlow {
    bool visible = false;
    KWWorkingColorVector color;
    double offsetX = 0.0;
    double offsetY = 0.0;
    /// 1 + the style's glow radius × 0.1; not compared.
    double scale = 1.0;
    double blurX = 0.0;
    double blurY = 0.0;
    /// The layer's glow order for the glyph is not 0.
    bool layerFlag = false;
};

/// The drop shadow an extruded glyph carries.
struct TX_EXPORT TX3DGlyphDropShadow {
    bool visible = false;
    KWWorkingColorVector color;
    double distance = 0.0;
    /// In radians.
    double angle = 0.0;
    /// Always 1; not compared.
    double scale = 1.0;
    double blurX = 0.0;
    double blurY = 0.0;
};

/// A glyph's glow and drop shadow.
struct TX_EXPORT TX3DGlyphEffect {
    TX3DGlyphGlow glow;
    TX3DGlyphDropShadow dropShadow;

    /// The glow or the drop shadow is visible.
    bool anyVisible() const { return glow.visible || dropShadow.visible; }
};

/// Exact comparisons of everything but the scales (a NaN equals nothing);
/// each != is the negation of its ==.
TX_EXPORT bool operator==(const TX3DGlyphGlow& a, const TX3DGlyphGlow& b);
TX_EXPORT bool operator!=(const TX3DGlyphGlow& a, const TX3DGlyphGlow& b);
TX_EXPORT bool operator==(const TX3DGlyphDropShadow& a, const TX3DGlyphDropShadow& b);
TX_EXPORT bool operator!=(const TX3DGlyphDropShadow& a, const TX3DGlyphDropShadow& b);
TX_EXPORT bool operator==(const TX3DGlyphEffect& a, const TX3DGlyphEffect& b);
TX_EXPORT bool operator!=(const TX3DGlyphEffect& a, const TX3DGlyphEffect& b);

/// One glyph of solid 3-D text: what to extrude (glyph, font, size, bevel
/// profile, depth), where the result goes (transform and placement), the
/// renderer materials it is drawn with and the glow and drop shadow it
/// carries. The solid scene fills the fields up to the effect; `extrude`
/// makes the group.
class TX_EXPORT TXExtrude3DGlyph {
public:
    /// Extrusion directions: the glyph grows back from its face, forward,
    /// or both ways from its middle.
    enum ExtrusionDirection : std::int32_t {
        kExtrudeBack = 0,
        kExtrudeFront = 1,
        kExtrudeCentered = 2,
    };

    TXExtrude3DGlyph();
    ~TXExtrude3DGlyph();
    TXExtrude3DGlyph(const TXExtrude3DGlyph&) = delete;
    TXExtrude3DGlyph& operator=(const TXExtrude3DGlyph&) = delete;

    /// Extrudes the glyph into a new group (holding its mesh, or empty when
    /// the glyph yields nothing), placed by the transform moved along its
    /// own z for the direction, and by the placement values. Safe to run on
    /// several glyphs from several threads at once.
    void extrude();
    /// Fills the effect from the text object at the render's time.
    void setUpEffects(const QVRenderParams& params, TXTextObject* object);
    /// Adds the glow and drop-shadow filters of the effect to the builder.
    void effectsFilter(VxGraphBuilder* builder, bool combined, KWWorkingGamutValue workingGamut,
                       const KWPtr<const VxCamera>& camera, const VxLightSet& lights, int width, int height) const;

    /// The glyph index in the font.
    std::uint16_t glyph = 0;
    /// The UTF-16 code unit of the glyph's character (for failure reports).
    std::uint16_t character = 0;
    /// The typeface the extruder reads.
    KWString fontName;
    /// The font's full name (for failure reports).
    KWString fullFontName;
    /// The size the glyph is extruded at.
    float size = 0.0f;
    /// Handed whole to the extruder: profile, corner style, the setting
    /// (2) and the tolerance (0.0625).
    VxExtrusionParameters extrusionParameters;
    /// An ExtrusionDirection.
    std::int32_t extrusionDirection = kExtrudeBack;
    double extrusionDepth = 0.0;
    KWVector3<double> placementTranslation{0.0, 0.0, 0.0};
    KWVector2<double> placementBoundsTranslation{0.0, 0.0};
    KWVector2<double> placementJitterX{0.0, 0.0};
    KWVector2<double> placementJitterY{0.0, 0.0};
    KWVector2<double> placementJitterZ{0.0, 0.0};
    /// The glyph's index for the renderer.
    std::uint32_t index = 0;
    KWMatrix44Tmpl<double> transform;
    /// In the order the solid scene added them.
    std::vector<KWPtr<VxMaterial>> materials;
    TX3DGlyphEffect effect;
    /// Made by extrude; null until then.
    KWPtr<VxGroup> group;
};
