/*
 * Answers questions about blend modes from constant tables. Two kinds of number must be kept
 * apart: a mode is a code that picks a row of kModes, while an index is a position in the element
 * or layer menu, separators included. info() guards the way from code to row, menu() picks the
 * list for an index, and the public methods build on these. Out-of-range input does not throw;
 * depending on the method it gives an empty name, false, -1, the separator or a default.
 */
#include <kernwell/KWBlend.h>

#include <array>
#include <string>

namespace {

// Properties of one blend mode.
struct ModeInfo {
    // Must not be null, because it is turned into a string unchecked. A mode count raised without
    // a new row would leave a zeroed entry with a null name.
    const char* name;           // "" for an unused code
    // Associative and abelian are separate claims: Normal has the first without the second,
    // Difference the reverse. With |a - b| on 0.2, 0.5 and 1, grouping from the left gives 0.7 and
    // from the right 0.3.
    bool associative;
    bool abelian;
    // Set for just the four stencil and silhouette rows, which have normalOverNothing off.
    bool nothingOverNothing;
    bool normalOverNothing;
    bool blackLikeNormal;
    // Unused codes, Pass Through and Light Wrap also carry 9, so the operator alone does not
    // identify a mode.
    int imageGraphOperator;
};

// One row per code 0 .. 49. The image-graph operators are those the
// compositor's multi-input blend node understands; 9 is plain over.
constexpr std::array<ModeInfo, kKWBlendModeCount> kModes = {{
    //  name                 assoc  abel   none   norm   black  op
    {"Normal",               true,  false, false, true,  true,  9},   // 0
    {"",                     false, false, false, false, false, 9},   // 1
    {"Subtract",             false, false, false, true,  false, 10},  // 2
    {"Darken",               true,  true,  false, true,  true,  11},  // 3
    {"Multiply",             true,  true,  false, true,  true,  12},  // 4
    {"Color Burn",           false, false, false, true,  true,  13},  // 5
    {"Linear Burn",          false, false, false, true,  true,  14},  // 6
    {"",                     false, false, false, false, false, 9},   // 7
    {"Add",                  true,  true,  false, true,  false, 15},  // 8
    {"Lighten",              true,  true,  false, true,  false, 16},  // 9
    {"Screen",               true,  true,  false, true,  false, 17},  // 10
    {"Color Dodge",          false, false, false, true,  false, 18},  // 11
    {"Linear Dodge",         true,  true,  false, true,  false, 19},  // 12
    {"",                     false, false, false, false, false, 9},   // 13
    {"Overlay",              false, false, false, true,  false, 20},  // 14
    {"Soft Light",           false, false, false, true,  false, 21},  // 15
    {"Hard Light",           false, false, false, true,  true,  22},  // 16
    {"Vivid Light",          false, false, false, true,  true,  23},  // 17
    {"Linear Light",         false, false, false, true,  true,  24},  // 18
    {"Pin Light",            false, false, false, true,  true,  25},  // 19
    {"Hard Mix",             false, false, false, true,  true,  26},  // 20
    {"",                     false, false, false, false, false, 9},   // 21
    {"Difference",           false, true,  false, true,  false, 27},  // 22
    {"Exclusion",            true,  true,  false, true,  false, 28},  // 23
    {"",                     false, false, false, false, false, 9},   // 24
    {"Stencil Alpha",        false, false, true,  false, false, 29},  // 25
    {"Stencil Luma",         false, false, true,  false, false, 30},  // 26
    {"Silhouette Alpha",     false, false, true,  false, false, 31},  // 27
    {"Silhouette Luma",      false, false, true,  false, false, 32},  // 28
    {"Behind",               true,  false, false, true,  false, 33},  // 29
    {"",                     false, false, false, false, false, 9},   // 30
    {"Alpha Add",            true,  true,  false, true,  false, 34},  // 31
    {"Premultiplied Mix",    false, false, false, true,  false, 35},  // 32
    {"",                     false, false, false, false, false, 9},   // 33
    {"Pass Through",         false, false, false, false, false, 9},   // 34
    {"Light Wrap",           false, false, false, true,  false, 9},   // 35
    {"", false, false, false, false, false, 9},                       // 36
    {"", false, false, false, false, false, 9},                       // 37
    {"", false, false, false, false, false, 9},                       // 38
    {"", false, false, false, false, false, 9},                       // 39
    {"", false, false, false, false, false, 9},                       // 40
    {"", false, false, false, false, false, 9},                       // 41
    {"", false, false, false, false, false, 9},                       // 42
    {"", false, false, false, false, false, 9},                       // 43
    {"", false, false, false, false, false, 9},                       // 44
    {"", false, false, false, false, false, 9},                       // 45
    {"", false, false, false, false, false, 9},                       // 46
    {"", false, false, false, false, false, 9},                       // 47
    {"Replace",              false, false, false, true,  false, 41},  // 48
    {"", false, false, false, false, false, 9},                       // 49
}};

constexpr KWBlendMode S = kKWBlendModeSeparator;

// The element menu. The layer menu is the same with pass-through in front.
constexpr KWBlendMode kElementMenu[] = {
    kKWBlendModeNormal,
    S,
    kKWBlendModeSubtract, kKWBlendModeDarken, kKWBlendModeMultiply, kKWBlendModeColorBurn,
    kKWBlendModeLinearBurn,
    S,
    kKWBlendModeAdd, kKWBlendModeLighten, kKWBlendModeScreen, kKWBlendModeColorDodge,
    kKWBlendModeLinearDodge,
    S,
    kKWBlendModeOverlay, kKWBlendModeSoftLight, kKWBlendModeHardLight, kKWBlendModeVividLight,
    kKWBlendModeLinearLight, kKWBlendModePinLight, kKWBlendModeHardMix,
    S,
    kKWBlendModeDifference, kKWBlendModeExclusion,
    S,
    kKWBlendModeStencilAlpha, kKWBlendModeStencilLuma, kKWBlendModeSilhouetteAlpha,
    kKWBlendModeSilhouetteLuma, kKWBlendModeBehind,
    S,
    kKWBlendModeAlphaAdd, kKWBlendModeLightWrap,
};
// Counts the separators too: 33 entries, of which 6 are separators.
constexpr int kElementCount = static_cast<int>(std::size(kElementMenu));

// Derived from the element menu at compile time, so a mode added there shows up in both. Every
// element index moves up by one: Subtract is 2 in the element menu and 3 in the layer menu.
constexpr std::array<KWBlendMode, kElementCount + 1> makeLayerMenu()
{
    std::array<KWBlendMode, kElementCount + 1> menu{};
    menu[0] = kKWBlendModePassThrough;
    for (int i = 0; i < kElementCount; ++i) {
        menu[static_cast<std::size_t>(i + 1)] = kElementMenu[i];
    }
    return menu;
}
constexpr auto kLayerMenu = makeLayerMenu();

// The order matters, as maskModeName() looks names up by position.
constexpr const char* kMaskModes[] = {"Add", "Subtract", "Replace", "Intersect"};

constexpr KWBlendMode kLightWrapModes[] = {
    kKWBlendModeNormal, kKWBlendModeLighten, kKWBlendModeScreen, kKWBlendModeOverlay,
    kKWBlendModeSoftLight, kKWBlendModeHardLight, kKWBlendModeAdd,
};

// Null means outside the table. Unused codes inside it, such as 7, still give a row, with an empty
// name and all flags false, so callers test for null only.
const ModeInfo* info(KWBlendMode mode)
{
    if (mode < 0 || mode >= kKWBlendModeCount) {
        return nullptr;
    }
    return &kModes[static_cast<std::size_t>(mode)];
}

const KWBlendMode* menu(bool layerSet) { return layerSet ? kLayerMenu.data() : kElementMenu; }

std::string nameOrSeparator(KWBlendMode mode)
{
    // Tested before the lookup, since no table row is named "-".
    if (mode == kKWBlendModeSeparator) {
        return "-";
    }
    const ModeInfo* i = info(mode);
    return i != nullptr ? i->name : "";
}

// Writes one item per menu position, so item positions equal the indexes used elsewhere; the
// element string starts "Normal;-;Subtract". A mode name holding a semicolon would shift the items
// after it.
std::string joinMenu(bool layerSet)
{
    std::string items;
    const int n = KWBlend::modeCount(layerSet);
    for (int i = 0; i < n; ++i) {
        if (i != 0) {
            items += ';';
        }
        items += nameOrSeparator(menu(layerSet)[i]);
    }
    return items;
}

} // namespace

KWString KWBlend::modeMenuString(bool layerSet) { return KWString(joinMenu(layerSet)); }

int KWBlend::modeCount(bool layerSet) { return layerSet ? kElementCount + 1 : kElementCount; }

// A bare array with no end marker; its length is modeCount(false).
const KWBlendMode* KWBlend::getElementBlendModes() { return kElementMenu; }

// The length is modeCount(true), one more than the element list.
const KWBlendMode* KWBlend::getLayerBlendModes() { return kLayerMenu.data(); }

// The separator is refused up front, since it occurs several times and the search would return the
// first. Modes found in neither menu, such as Replace, give -1, as does Pass Through for the
// element menu.
int KWBlend::blendModeToIndex(KWBlendMode mode, bool layerSet)
{
    if (mode == kKWBlendModeSeparator) {
        return -1;
    }
    const int n = modeCount(layerSet);
    for (int i = 0; i < n; ++i) {
        if (menu(layerSet)[i] == mode) {
            return i;
        }
    }
    return -1;
}

KWBlendMode KWBlend::indexToBlendMode(int index, bool layerSet)
{
    // The separator doubles as the answer for a bad index, so the result alone does not tell that
    // case from a real separator row.
    if (index < 0 || index >= modeCount(layerSet)) {
        return kKWBlendModeSeparator;
    }
    return menu(layerSet)[index];
}

KWString KWBlend::modeName(int index, bool layerSet)
{
    if (index < 0 || index >= modeCount(layerSet)) {
        return KWString();
    }
    return KWString(nameOrSeparator(menu(layerSet)[index]));
}

// Takes a mode code, unlike modeName(), so modes absent from the menus have names here too.
KWString KWBlend::nameOfMode(KWBlendMode mode)
{
    const ModeInfo* i = info(mode);
    return KWString(i != nullptr ? i->name : "");
}

int KWBlend::maskModeCount() { return static_cast<int>(std::size(kMaskModes)); }

KWString KWBlend::maskModeName(int index)
{
    if (index < 0 || index >= maskModeCount()) {
        return KWString();
    }
    return KWString(kMaskModes[index]);
}

KWString KWBlend::lightWrapModeMenuString()
{
    std::string items;
    for (std::size_t i = 0; i < std::size(kLightWrapModes); ++i) {
        if (i != 0) {
            items += ';';
        }
        // There is no null check, so entries of kLightWrapModes have to be codes inside the table.
        items += info(kLightWrapModes[i])->name;
    }
    return KWString(items);
}

int KWBlend::lightWrapModeCount() { return static_cast<int>(std::size(kLightWrapModes)); }

// Maps a position in the light-wrap menu to a mode: 2 gives Screen. A position out of range falls
// back to Normal, the entry at 0.
KWBlendMode KWBlend::lrBlendToKWBlend(int lightWrapMode)
{
    if (lightWrapMode < 0 || lightWrapMode >= lightWrapModeCount()) {
        return kKWBlendModeNormal;
    }
    return kLightWrapModes[lightWrapMode];
}

// This is the element menu, so its indexes convert with layerSet false.
KWString KWBlend::reflectionModeMenuString() { return modeMenuString(false); }

bool KWBlend::treatsBlackLikeNormal(KWBlendMode mode)
{
    const ModeInfo* i = info(mode);
    return i != nullptr && i->blackLikeNormal;
}

bool KWBlend::isAssociative(KWBlendMode mode)
{
    const ModeInfo* i = info(mode);
    return i != nullptr && i->associative;
}

bool KWBlend::isAbelian(KWBlendMode mode)
{
    const ModeInfo* i = info(mode);
    return i != nullptr && i->abelian;
}

bool KWBlend::isNothingOverNothing(KWBlendMode mode)
{
    const ModeInfo* i = info(mode);
    return i != nullptr && i->nothingOverNothing;
}

bool KWBlend::isNormalOverNothing(KWBlendMode mode)
{
    const ModeInfo* i = info(mode);
    return i != nullptr && i->normalOverNothing;
}

// Codes outside the table get 9, plain over, the same as unused rows.
int KWBlend::imageGraphOperator(KWBlendMode mode)
{
    const ModeInfo* i = info(mode);
    return i != nullptr ? i->imageGraphOperator : 9;
}
