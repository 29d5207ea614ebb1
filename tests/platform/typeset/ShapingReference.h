/*
 * Gives tests expected glyphs and positions that come straight from HarfBuzz. directShape gets a
 * file path from the shared catalogue through dejaVuFile, shapes the whole string as one run and
 * fills parallel arrays, one entry per glyph. The font's scale is its units per em, so positions
 * stay in design units until the loop multiplies them by size / upem.
 */
#pragma once
// A reference shaping for tests: HarfBuzz called directly on an installed
// face, with ligatures off, glyphs in logical order; values at `size`.

#include <typeset/TSFontCatalog.h>

#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tsref {

constexpr double kSize = 100.0;

inline std::string dejaVuFile(const char* postScriptName)
{
    const TSFontFace* face = TSFontCatalog::shared().findPostScriptName(postScriptName);
    // ADD_FAILURE marks the test failed without leaving it, so the caller goes on with an empty
    // path.
    if (!face) {
        ADD_FAILURE() << "fonts-dejavu-core is not installed: no face " << postScriptName;
        return {};
    }
    return face->file;
}

// The arrays share one index: entry g of each describes the same glyph. Clusters are UTF-16
// offsets into the text.
struct Reference {
    std::vector<unsigned> glyphs;
    std::vector<unsigned> clusters;
    std::vector<double> advances;
    std::vector<double> offsetsX;
    std::vector<double> offsetsY;
    /// Vertical text: the x of each glyph's vertical origin.
    std::vector<double> vOriginsX;
};

/// hb_shape of the whole text with ligatures off; glyphs in logical order.
inline Reference directShape(const std::u16string& text, hb_direction_t direction, const char* face = "DejaVuSans",
                      double size = kSize)
{
    Reference out;
    hb_blob_t* blob = hb_blob_create_from_file(dejaVuFile(face).c_str());
    hb_face_t* hbFace = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(hbFace);
    const unsigned upem = hb_face_get_upem(hbFace);
    hb_font_set_scale(font, upem, upem);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), 0,
                        static_cast<int>(text.size()));
    hb_buffer_set_direction(buffer, direction);
    // Fills in only what is still unset, so the direction given above stays and script and
    // language are taken from the text.
    hb_buffer_guess_segment_properties(buffer);
    // Keeps a base and its combining marks in clusters of their own instead of merging them into
    // one.
    hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb_feature_t features[3];
    const char* tags[] = {"liga", "clig", "dlig"};
    for (int i = 0; i < 3; ++i)
        features[i] = {hb_tag_from_string(tags[i], -1), 0, 0, static_cast<unsigned>(-1)};
    hb_shape(font, buffer, features, 3);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
    const double scale = size / upem;
    for (unsigned g = 0; g < count; ++g) {
        out.glyphs.push_back(info[g].codepoint);
        out.clusters.push_back(info[g].cluster);
        const bool vertical = HB_DIRECTION_IS_VERTICAL(direction);
        // HarfBuzz's y axis points up, so text running down has negative advances; the sign is
        // turned to give a positive length.
        out.advances.push_back((vertical ? -pos[g].y_advance : pos[g].x_advance) * scale);
        out.offsetsX.push_back(pos[g].x_offset * scale);
        out.offsetsY.push_back(pos[g].y_offset * scale);
        hb_position_t vx = 0, vy = 0;
        hb_font_get_glyph_v_origin(font, info[g].codepoint, &vx, &vy);
        out.vOriginsX.push_back(vx * scale);
    }
    // HarfBuzz returns backward runs in visual order. The arrays must be reversed together, or
    // their indexes no longer agree.
    if (HB_DIRECTION_IS_BACKWARD(direction)) {
        std::reverse(out.glyphs.begin(), out.glyphs.end());
        std::reverse(out.clusters.begin(), out.clusters.end());
        std::reverse(out.advances.begin(), out.advances.end());
        std::reverse(out.offsetsX.begin(), out.offsetsX.end());
        std::reverse(out.offsetsY.begin(), out.offsetsY.end());
        std::reverse(out.vOriginsX.begin(), out.vOriginsX.end());
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(hbFace);
    hb_blob_destroy(blob);
    return out;
}


} // namespace tsref
