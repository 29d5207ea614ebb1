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

/// Fills `out` when `node` is a text layer; false otherwise.
using QVTextLayerDescriber = bool (*)(QVSceneNode& node, QVTextLayerDescription& out);

/// The describer of text layers (null until the text framework registers).
QV_EXPORT QVTextLayerDescriber QVGetTextLayerDescriber();
QV_EXPORT void QVSetTextLayerDescriber(QVTextLayerDescriber describer);
