#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QVSceneNode;

/// What a text layer holds, as plain data for tools that report on a project
/// (`plexa info`). The core framework does not know text layers; the text
/// framework fills the describer when it registers. Texts are UTF-8.
struct QV_EXPORT QVTextLayerDescription {
    struct Style {
        std::uint32_t id = 0;
        std::string name;
        /// The PostScript name the style asks for, and the face that answers
        /// it ("" when no face does).
        std::string fontAsked;
        std::string faceFound;
        /// How the face was found: "exact", "familyAndStyle",
        /// "substitution" (the stand-in table), "fallback" or "none".
        std::string match;
        double size = 0;
        /// The four attribute switches.
        bool face = true;
        bool outline = false;
        bool glow = false;
        bool dropShadow = false;
        bool is3D = false;
    };
    struct Run {
        std::uint32_t styleID = 0;
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    struct Paragraph {
        std::uint64_t start = 0;
        std::uint64_t length = 0;
        int alignment = 0;
        double lineSpacing = 0;
        /// Position and type of each tab stop, in list order.
        std::vector<std::pair<double, std::uint32_t>> tabs;
    };
    std::uint32_t layerID = 0;
    std::string layerName;
    std::string string;
    std::vector<Style> styles;
    std::vector<Run> runs;
    std::vector<Paragraph> paragraphs;
    std::size_t kerningCount = 0;
};

/// Where a text layer's text stands at one time once laid out, as plain
/// data (`plexa info --layout`). Lengths are in the layer's units, y up.
struct QV_EXPORT QVTextLayoutDescription {
    struct Run {
        std::int64_t start = 0;
        std::int64_t length = 0;
        bool leftToRight = true;
    };
    struct Paragraph {
        std::uint64_t start = 0;
        std::uint64_t length = 0;
        std::uint32_t lines = 0;
        /// The offset at which each line ends.
        std::vector<std::uint64_t> lineBreaks;
        double width = 0;
        std::vector<Run> runs;
    };
    struct Glyph {
        std::uint32_t charIndex = 0;
        std::uint32_t charCount = 0;
        std::uint32_t glyphID = 0;
        /// The face the glyph comes from, and whether it replaces the
        /// style's font (a character the style's font lacks).
        std::string face;
        bool substitute = false;
        double x = 0, y = 0, z = 0;
        /// The glyph's image bounds, relative to its position.
        double boundsX = 0, boundsY = 0, boundsWidth = -1, boundsHeight = -1;
        /// What the layer's sequence channels give this glyph at the time:
        /// the position offset, the rotation added (in the rotation
        /// channel's units) and the scale; and the face opacity with them.
        /// The glyph's own offset: its style's "Text Format Offset" at the time.
        double offsetX = 0, offsetY = 0, offsetZ = 0;
        double sequenceX = 0, sequenceY = 0, sequenceZ = 0;
        double sequenceRotationX = 0, sequenceRotationY = 0, sequenceRotationZ = 0;
        double sequenceScaleX = 1, sequenceScaleY = 1, sequenceScaleZ = 1;
        double faceOpacity = 1;
    };
    std::uint32_t layerID = 0;
    double time = 0;
    /// Whether the layer generates its string (a text generator), and the
    /// string it shows at the time.
    bool generator = false;
    std::string string;
    std::uint32_t lineCount = 0;
    std::vector<Paragraph> paragraphs;
    /// The typographic bounds of the whole text (x, y, width, height; width
    /// and height -1 for no text) and the first line's baseline.
    double boundsX = 0, boundsY = 0, boundsWidth = -1, boundsHeight = -1;
    double baseline = 0;
    std::vector<Glyph> glyphs;
    /// A 3-D text layer: per glyph that is drawn, its extrusion depth and
    /// the bevel width and depth of its front and back at the time; and the
    /// glyphs whose extrusion makes nothing, by face and character, each
    /// once.
    struct Extrusion {
        std::uint32_t charIndex = 0;
        std::uint32_t character = 0;
        double depth = 0;
        double frontWidth = 0, frontDepth = 0, backWidth = 0, backDepth = 0;
    };
    struct FailedGlyph {
        std::string font;
        std::uint32_t character = 0;
    };
    bool is3D = false;
    std::vector<Extrusion> extrusions;
    std::vector<FailedGlyph> failedGlyphs;
};

/// Lays the text layer out at `seconds` and fills `out` (the glyphs only
/// with `glyphs`); false when `node` is not a text layer.
using QVTextLayoutDescriber = bool (*)(QVSceneNode& node, double seconds, bool glyphs, QVTextLayoutDescription& out);
QV_EXPORT QVTextLayoutDescriber QVGetTextLayoutDescriber();
QV_EXPORT void QVSetTextLayoutDescriber(QVTextLayoutDescriber describer);

/// Fills `out` when `node` is a text layer; false otherwise.
using QVTextLayerDescriber = bool (*)(QVSceneNode& node, QVTextLayerDescription& out);

/// The describer of text layers (null until the text framework registers).
QV_EXPORT QVTextLayerDescriber QVGetTextLayerDescriber();
QV_EXPORT void QVSetTextLayerDescriber(QVTextLayerDescriber describer);
