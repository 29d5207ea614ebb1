#pragma once

#include <kernwell/KWString.h>
#include <kernwell/KernwellExport.h>

#include <cstdint>

/// Blend modes. The values are written to project files (as channel values
/// and tags) and handed to the renderer: never renumber them. Codes without a
/// name are unused: they belong to no set and render as normal.
enum KWBlendMode : std::int32_t {
    kKWBlendModeNormal = 0,
    kKWBlendModeSubtract = 2,
    kKWBlendModeDarken = 3,
    kKWBlendModeMultiply = 4,
    kKWBlendModeColorBurn = 5,
    kKWBlendModeLinearBurn = 6,
    kKWBlendModeAdd = 8,
    kKWBlendModeLighten = 9,
    kKWBlendModeScreen = 10,
    kKWBlendModeColorDodge = 11,
    kKWBlendModeLinearDodge = 12,
    kKWBlendModeOverlay = 14,
    kKWBlendModeSoftLight = 15,
    kKWBlendModeHardLight = 16,
    kKWBlendModeVividLight = 17,
    kKWBlendModeLinearLight = 18,
    kKWBlendModePinLight = 19,
    kKWBlendModeHardMix = 20,
    kKWBlendModeDifference = 22,
    kKWBlendModeExclusion = 23,
    kKWBlendModeStencilAlpha = 25,
    kKWBlendModeStencilLuma = 26,
    kKWBlendModeSilhouetteAlpha = 27,
    kKWBlendModeSilhouetteLuma = 28,
    kKWBlendModeBehind = 29,
    kKWBlendModeAlphaAdd = 31,
    kKWBlendModePremultipliedMix = 32,
    kKWBlendModePassThrough = 34,   ///< groups only: members cannot be blended as one
    kKWBlendModeLightWrap = 35,
    kKWBlendModeCropReplace = 48,   ///< crop with background; also "no mode yet"
    kKWBlendModeCount = 50,
    kKWBlendModeSeparator = -1,     ///< the tag of a menu separator
};

/// Combine modes of masks.
enum KWMaskBlendMode : std::int32_t {
    kKWMaskBlendAdd = 0,
    kKWMaskBlendSubtract = 1,
    kKWMaskBlendReplace = 2,
    kKWMaskBlendIntersect = 3,
};

/// The blend-mode catalogue: the menus of the element set and the layer set
/// (the layer set adds pass-through), the mask modes, the light-wrap and
/// reflection menus and the algebraic properties the renderer relies on.
/// Menu positions may hold separators: their name is "-" and their mode is
/// kKWBlendModeSeparator.
class KW_EXPORT KWBlend {
public:
    /// Items of the blend-mode menu, separated by ";".
    static KWString modeMenuString(bool layerSet);
    /// Positions of the menu, separators included.
    static int modeCount(bool layerSet);
    /// The mode at each position of the element menu (modeCount(false) entries).
    static const KWBlendMode* getElementBlendModes();
    /// The mode at each position of the layer menu (modeCount(true) entries).
    static const KWBlendMode* getLayerBlendModes();
    /// Position of a mode in a menu; -1 when the menu does not hold it.
    static int blendModeToIndex(KWBlendMode mode, bool layerSet);
    /// Mode at a menu position; kKWBlendModeSeparator for a separator or a
    /// position out of range.
    static KWBlendMode indexToBlendMode(int index, bool layerSet);
    /// Title at a menu position: "-" for a separator, "" out of range.
    static KWString modeName(int index, bool layerSet);
    /// Name of a mode whatever the menu; "" for an unused code.
    static KWString nameOfMode(KWBlendMode mode);

    static int maskModeCount();
    static KWString maskModeName(int index);

    /// Items of the light-wrap mode enumeration (its values 0 .. n-1).
    static KWString lightWrapModeMenuString();
    static int lightWrapModeCount();
    /// Blend mode of a light-wrap enumeration value; normal when out of range.
    static KWBlendMode lrBlendToKWBlend(int lightWrapMode);
    /// Items of the reflection blend-mode enumeration; its positions are
    /// those of the element menu, so it takes the element modes as tags.
    static KWString reflectionModeMenuString();

    /// Whether a black layer in this mode composites as it would in normal.
    static bool treatsBlackLikeNormal(KWBlendMode mode);
    /// (a * b) * c == a * (b * c).
    static bool isAssociative(KWBlendMode mode);
    /// Order-independent: a * b == b * a.
    static bool isAbelian(KWBlendMode mode);
    /// Drawing in this mode over an empty image leaves it empty.
    static bool isNothingOverNothing(KWBlendMode mode);
    /// Over an empty image this mode draws as normal does.
    static bool isNormalOverNothing(KWBlendMode mode);
    /// Image-graph blend operator of a mode (9 is plain over).
    static int imageGraphOperator(KWBlendMode mode);
};
