#pragma once

#include <Letterloom/LetterloomExport.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWUUID.h>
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
    /// The two kinds of behaviour that move glyphs of one style apart, so a
    /// layer with either never merges consecutive glyphs into the current
    /// group (each finds its plane). No factory of this system makes them;
    /// behaviour factories are tested against them all the same.
    static constexpr KWUUID kUnmergedBehaviorA = KWUUID::fromWords64(0x0a4211d8000c6949, 0x95a6b5a8806e000a);
    static constexpr KWUUID kUnmergedBehaviorB = KWUUID::fromWords64(0x20d64a829279a0e1, 0x9391ff47b26b4cf7);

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
