#pragma once

#include <Letterloom/LetterloomExport.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector4.h>

#include <cstdint>
#include <vector>

/// Glyphs of a text layer that lie in one plane and face one way, drawn by
/// one scene object: the plane of the glyph that opened the group, that
/// glyph's transform, and the glyph identifiers in the order they joined
/// (at most kMaxGlyphs).
class TX_EXPORT TXGlyphGroup {
public:
    static constexpr std::size_t kMaxGlyphs = 512;
    /// Planes equal within this in every component share a group.
    static constexpr double kPlaneTolerance = 1e-10;

    TXGlyphGroup(const KWVector4<double>& plane, std::uint32_t firstGlyph, const KWMatrix44Tmpl<double>* transform);

    /// The plane a glyph placed by the transform lies in: (n, d) with n the
    /// unit normal its x and y axes span (the side it faces: a mirrored or
    /// turned-around glyph has the opposite normal) and d = n · origin.
    /// (0, 0, 0, 0) for a transform that collapses the glyph's plane.
    static KWVector4<double> planeOf(const KWMatrix44Tmpl<double>& transform);
    static bool samePlane(const KWVector4<double>& a, const KWVector4<double>& b);
    bool isFull() const { return glyphs.size() >= kMaxGlyphs; }

    KWVector4<double> plane;
    KWMatrix44Tmpl<double> transform;
    std::vector<std::uint32_t> glyphs;
};
