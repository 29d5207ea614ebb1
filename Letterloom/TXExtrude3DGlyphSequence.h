#pragma once

#include <Letterloom/LetterloomExport.h>

#include <kernwell/KWColorGamut.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWString.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class QVRenderGraphState;
class TXExtrude3DGlyph;
class VxCamera;
class VxGraphBuilder;
class VxLightSet;

/// The extruded glyphs of one solid-scene build of a text layer. The solid
/// scene fills it with records (addExtrudeGlyph); process extrudes them all
/// in parallel, nudges the groups apart so that faces of neighbouring glyphs
/// never share a plane, and adds the groups, their materials and their glow
/// and drop-shadow filters to the graph builder. The glyphs die with the
/// sequence; what it added stays with the builder.
class TX_EXPORT TXExtrude3DGlyphSequence {
public:
    /// How the extrusions are split over the cores: a first parallel pass
    /// of `chunks` chunks of `chunkSize` consecutive glyphs, then a second
    /// of `remainder` single glyphs (the last ones).
    struct ChunkPlan {
        std::size_t chunkSize = 1;
        std::size_t chunks = 0;
        std::size_t remainder = 0;
    };

    /// Stores the seed of the coplanar fix-up and the state's two flags that
    /// every glyph group gets (whether it reflects and whether it shows
    /// outside reflections).
    TXExtrude3DGlyphSequence(std::uint32_t seed, const QVRenderGraphState& state);
    /// Deletes the glyphs.
    virtual ~TXExtrude3DGlyphSequence();
    TXExtrude3DGlyphSequence(const TXExtrude3DGlyphSequence&) = delete;
    TXExtrude3DGlyphSequence& operator=(const TXExtrude3DGlyphSequence&) = delete;

    /// A new default glyph, appended, for the caller to fill.
    TXExtrude3DGlyph* addExtrudeGlyph();
    /// Extrudes every glyph (in chunks on the shared extrusion pool, waiting
    /// for all), then adds everything to the builder: the groups with their
    /// materials once each, and the glyphs with a visible effect inside
    /// partitions carrying their filters. An empty sequence adds nothing;
    /// with a null builder the glyphs are only extruded.
    void process(VxGraphBuilder* builder, KWWorkingGamutValue workingGamut, const KWPtr<const VxCamera>& camera,
                 const VxLightSet& lights, int width, int height);
    /// Gives the glyph's group the sequence's two flags and adds it in 3-D.
    /// @throws KWNullPointerException for a glyph without a group
    void add(VxGraphBuilder* builder, TXExtrude3DGlyph* glyph, KWWorkingGamutValue workingGamut);
    /// Moves every glyph group by a small offset fixed by the seed and the
    /// glyph index, so that coplanar faces of neighbours separate.
    /// @throws KWNullPointerException for a glyph without a group
    void fixupCoplanarIssues();
    /// Appends (full font name, character) of every glyph whose extrusion
    /// made nothing, unless an equal pair is already in the list (which is
    /// not cleared first).
    void getGlyphsThatDidNotProcess(std::vector<std::pair<KWString, std::uint16_t>>& glyphs) const;

    /// The glyphs in order.
    const std::vector<TXExtrude3DGlyph*>& getGlyphs() const { return _glyphs; }
    std::uint32_t getSeed() const { return _seed; }

    /// The cores extrusion is spread over: the engine's worker count (the
    /// affinity mask, or the thread option), at least 1.
    static int coreCount();
    /// The split of `glyphs` extrusions over `cores` cores: chunks of
    /// max(1, glyphs ÷ cores).
    static ChunkPlan planChunks(std::size_t glyphs, int cores);
    /// The TEA hash of the pair (a, b) under the key word: the two halves
    /// of the enciphered block XORed. The fix-up's offsets and the solid
    /// scene's placement jitter come from it.
    static std::uint32_t hash(std::uint32_t key, std::uint32_t a, std::uint32_t b);

private:
    std::uint32_t _seed = 0;
    bool _doesReflect = true;
    bool _visibleOutsideReflection = true;
    std::vector<TXExtrude3DGlyph*> _glyphs;
};
