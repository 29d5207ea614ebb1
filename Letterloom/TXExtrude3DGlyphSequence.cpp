/*
 * Owns the glyph records of a text layer and carries them from extrusion to the graph builder. The
 * caller fills records from addExtrudeGlyph and then calls process, which extrudes in parallel but
 * does all its builder work afterwards on the calling thread. If all effects are equal, one
 * filtered partition holds every glyph; if they differ, the plain glyphs go in first and those
 * with effects are added again. getGlyphsThatDidNotProcess is meaningful only after process, since
 * it looks at the groups extrusion made.
 */
#include <Letterloom/TXExtrude3DGlyphSequence.h>

#include <Letterloom/TXExtrude3DGlyph.h>
#include <Letterloom/detail/TXExtrusionPool.h>

#include <Talvex/RenderEngine/QVRenderGraphState.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/VxSolidUtils.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWException.h>
#include <kernwell/KWInfo.h>
#include <kernwell/KWRandom.h>

#include <algorithm>

TXExtrude3DGlyphSequence::TXExtrude3DGlyphSequence(std::uint32_t seed, const QVRenderGraphState& state)
    : _seed(seed), _doesReflect(state.castsReflection), _visibleOutsideReflection(state.showsDirectly)
{
}

TXExtrude3DGlyphSequence::~TXExtrude3DGlyphSequence()
{
    for (TXExtrude3DGlyph* glyph : _glyphs)
        delete glyph;
}

TXExtrude3DGlyph* TXExtrude3DGlyphSequence::addExtrudeGlyph()
{
    auto* glyph = new TXExtrude3DGlyph();
    // The vector holds pointers, so a record handed out earlier stays valid while more are added.
    _glyphs.push_back(glyph);
    return glyph;
}

int TXExtrude3DGlyphSequence::coreCount() { return std::max(1, KWInfo::getWorkerCount()); }

TXExtrude3DGlyphSequence::ChunkPlan TXExtrude3DGlyphSequence::planChunks(std::size_t glyphs, int cores)
{
    ChunkPlan plan;
    const std::size_t p = static_cast<std::size_t>(std::max(1, cores));
    // The lower bound of 1 prevents a division by zero when there are fewer glyphs than cores. 11
    // glyphs on 4 cores give chunk size 2, 5 chunks and remainder 1, so there can be more chunks
    // than cores.
    plan.chunkSize = std::max<std::size_t>(1, glyphs / p);
    plan.chunks = glyphs / plan.chunkSize;
    plan.remainder = glyphs % plan.chunkSize;
    return plan;
}

std::uint32_t TXExtrude3DGlyphSequence::hash(std::uint32_t key, std::uint32_t a, std::uint32_t b)
{
    const auto words = KWRandom::tea32(key, a, b);
    return words[0] ^ words[1];
}

void TXExtrude3DGlyphSequence::add(VxGraphBuilder* builder, TXExtrude3DGlyph* glyph, KWWorkingGamutValue workingGamut)
{
    // The group exists only once extrude has run. A second add of the same glyph sets the same
    // flags again.
    if (!glyph || !glyph->group)
        throw KWNullPointerException();
    glyph->group->doesReflect = _doesReflect;
    glyph->group->visibleOutsideReflection = _visibleOutsideReflection;
    builder->add3d(KWPtr<VxSceneObject>(glyph->group), workingGamut);
}

namespace {

void addMaterials(VxGraphBuilder* builder, const TXExtrude3DGlyph& glyph, KWWorkingGamutValue workingGamut)
{
    for (const KWPtr<VxMaterial>& material : glyph.materials)
        if (material)
            builder->add3d(KWPtr<VxSceneObject>(material), workingGamut);
}

} // namespace

void TXExtrude3DGlyphSequence::process(VxGraphBuilder* builder, KWWorkingGamutValue workingGamut,
                                       const KWPtr<const VxCamera>& camera, const VxLightSet& lights, int width,
                                       int height)
{
    const std::size_t n = _glyphs.size();
    if (n == 0)
        return;

    // Extrusion, the expensive part, in chunks of consecutive glyphs; each
    // iteration writes only its own glyphs.
    const ChunkPlan plan = planChunks(n, coreCount());
    TXExtrusionPool& pool = TXExtrusionPool::shared();
    pool.run(plan.chunks, [this, &plan](std::size_t k) {
        for (std::size_t i = k * plan.chunkSize; i < (k + 1) * plan.chunkSize; ++i)
            _glyphs[i]->extrude();
    });
    // The first glyph the chunks did not cover: with 5 chunks of 2 it is glyph 10, the one left
    // over from 11.
    const std::size_t rest = plan.chunks * plan.chunkSize;
    pool.run(plan.remainder, [this, rest](std::size_t k) { _glyphs[rest + k]->extrude(); });

    if (!builder)
        return;

    // Comparing neighbours is enough to tell whether all effects are equal. The loop stops early
    // once neither flag can change any more.
    bool allEqual = true;
    bool anyVisible = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && _glyphs[i]->effect != _glyphs[i - 1]->effect)
            allEqual = false;
        if (_glyphs[i]->effect.anyVisible())
            anyVisible = true;
        if (anyVisible && !allEqual)
            break;
    }

    // With one common effect the first glyph's filters serve for all, and the glyphs are drawn
    // together with the effect in a single pass.
    if (allEqual && anyVisible) {
        builder->partitionWorld();
        _glyphs[0]->effectsFilter(builder, true, workingGamut, camera, lights, width, height);
    }

    // Needs the groups made by extrude, and runs before they are added so that the builder gets
    // them with their final transforms.
    fixupCoplanarIssues();

    for (TXExtrude3DGlyph* glyph : _glyphs) {
        addMaterials(builder, *glyph, workingGamut);
        add(builder, glyph, workingGamut);
    }

    if (allEqual && anyVisible) {
        builder->partitionWorld();
        return;
    }
    if (!anyVisible)
        return;

    // Effects that differ: every glyph with one is added a second time, in a
    // partition that carries its filters; a run of glyphs with the same
    // effect shares one partition.
    TX3DGlyphEffect current;
    // The latest glyph that had materials, with or without an effect. A later glyph with an empty
    // list uses these when it is the first in a new partition.
    const TXExtrude3DGlyph* remembered = nullptr;
    bool changed = true;
    for (TXExtrude3DGlyph* glyph : _glyphs) {
        if (!glyph->materials.empty())
            remembered = glyph;
        if (glyph->effect.anyVisible()) {
            // The default effect is invisible, so the first visible one always opens a partition.
            // Effects E, E, none, E give two filtered partitions: the glyph without an effect
            // closes the first and is not added again.
            if (glyph->effect != current) {
                current = glyph->effect;
                builder->partitionWorld();
                glyph->effectsFilter(builder, false, workingGamut, KWPtr<const VxCamera>(), VxLightSet(), 0, 0);
                changed = true;
            }
            if (!glyph->materials.empty())
                addMaterials(builder, *glyph, workingGamut);
            else if (changed && remembered)
                addMaterials(builder, *remembered, workingGamut);
            add(builder, glyph, workingGamut);
            changed = false;
        } else if (current.anyVisible()) {
            builder->partitionWorld();
            current = glyph->effect;
            changed = true;
        }
    }
    if (current.anyVisible())
        builder->partitionWorld();
}

void TXExtrude3DGlyphSequence::fixupCoplanarIssues()
{
    // Unsigned arithmetic wraps, so any seed is valid and the same seed repeats the same offsets.
    const std::uint32_t k = _seed * 137u;
    KWBox<double> bounds;
    double depths = 0.0;
    for (TXExtrude3DGlyph* glyph : _glyphs) {
        if (!glyph->group)
            throw KWNullPointerException();
        const KWBox<double> box = VxSolidUtils::getBoundsOfGeometry(glyph->group.get());
        // Glyphs without geometry do not widen the bounds, though their depth still counts in the
        // average below.
        if (!box.isEmpty()) {
            if (bounds.isEmpty()) {
                bounds = box;
            } else {
                bounds.minX = std::min(bounds.minX, box.minX);
                bounds.maxX = std::max(bounds.maxX, box.maxX);
                bounds.minY = std::min(bounds.minY, box.minY);
                bounds.maxY = std::max(bounds.maxY, box.maxY);
                bounds.minZ = std::min(bounds.minZ, box.minZ);
                bounds.maxZ = std::max(bounds.maxZ, box.maxZ);
            }
        }
        depths += glyph->extrusionDepth;
    }
    const std::size_t n = _glyphs.size();
    // Guards the division by the glyph count.
    if (n == 0)
        return;
    constexpr double kMax = 4294967295.0;
    // U is 0.2 % of the text's z extent, capped at 2 from an extent of 1000 up. M shrinks it by
    // the average depth plus 1: extent 100 and average depth 9 give U = 0.2 and M = 0.02.
    const double U = std::min(2.0, (bounds.maxZ - bounds.minZ) * 0.002);
    const double M = U / (depths / static_cast<double>(n) + 1.0);
    // The same for all glyphs and between M and 3M, so 0.02 to 0.06 in that example.
    const double base = 2.0 * M * (hash(k, 123, 456) / kMax + 0.5);
    for (std::size_t j = 0; j < n; ++j) {
        TXExtrude3DGlyph* glyph = _glyphs[j];
        std::uint32_t u = glyph->glyph;
        // Equal glyphs side by side would hash to equal offsets and stay coplanar, so the position
        // is mixed in for the repeats.
        if (j > 0 && _glyphs[j - 1]->glyph == glyph->glyph)
            u += static_cast<std::uint32_t>(j);
        // The parity of u sends the z offset forward or back. With U = 0.2 and M = 0.02, x and y
        // move by 0.02 to 0.08 and z by -0.18 to 0.26.
        const double s = (u % 2u == 0u) ? 1.0 : -1.0;
        const double tx = hash(k, u, 11) / kMax * M + base;
        const double ty = hash(k, u, 22) / kMax * M + base;
        const double tz = hash(k, u, 33) / kMax * s * U + base;
        // Starts from the group's present transform, so a second call without a new extrusion
        // would add the offsets again.
        KWMatrix44Tmpl<double> m = glyph->group->transform;
        // Adding multiples of row 3 applies the translation after the transform, along the outer
        // axes, whereas extrude shifts along the glyph's own z.
        for (int c = 0; c < 4; ++c) {
            if (tx != 0.0)
                m(0, c) += tx * m(3, c);
            if (ty != 0.0)
                m(1, c) += ty * m(3, c);
            if (tz != 0.0)
                m(2, c) += tz * m(3, c);
        }
        glyph->group->setTransform(m);
    }
}

void TXExtrude3DGlyphSequence::getGlyphsThatDidNotProcess(std::vector<std::pair<KWString, std::uint16_t>>& glyphs) const
{
    for (const TXExtrude3DGlyph* glyph : _glyphs) {
        // A group that was never made counts as failed, just like an empty one.
        if (glyph->group && glyph->group->numChildren() > 0)
            continue;
        const std::pair<KWString, std::uint16_t> entry(glyph->fullFontName, glyph->character);
        if (std::find(glyphs.begin(), glyphs.end(), entry) == glyphs.end())
            glyphs.push_back(entry);
    }
}
