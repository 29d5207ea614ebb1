// The solid scene of 3D text: one solid group with the layer's lights and,
// per visible glyph, an extruded glyph record that the glyph sequence turns
// into meshes, materials and effect filters.

#include <Letterloom/TXExtrude3DGlyph.h>
#include <Letterloom/TXExtrude3DGlyphSequence.h>
#include <Letterloom/TXSolidScene.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/detail/TXGlyphChannels.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVFolderElementShadows.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVLightingStyle.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVMaterialStatistics.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/QVRenderGraphState.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/Shading/VxLayeredMaterial.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxExtrudeProfile.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightFilter.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxSolidGroup.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelUint16.h>
#include <paramlink/QVCurveChain.h>
#include <paramlink/QVCurveDouble.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// A channel counts as on when it and its direct parent folder are both enabled. A null channel is
// off, and one with no parent depends on itself alone. Folders further up are not looked at.
bool onAndParentOn(const QVChannelBase* channel)
{
    if (!channel || !channel->isEnabled())
        return false;
    const QVChannelFolder* parent = channel->getParent();
    return !parent || parent->isEnabled();
}

/// base through the channel's sequence nodes for the glyph, as the curve's
/// own value would go: the channel keeps its value.
double throughSequence(const QVChannel& channel, double base, const CMTime& time, double glyph)
{
    // A temporary curve holds the base value and its snapshot is run through the channel's curve
    // chain, so the result carries the chain's change for this glyph while the channel's stored
    // value plays no part.
    QVCurveDouble curve(base);
    const std::shared_ptr<const QVCurveData> data = curve.snapshot();
    return channel.getCurveChain().evaluate(*data, time, glyph);
}

/// The 3D folder's channel of that identifier in the set, or null.
QVChannelBase* threeDChannel(const TXSequenceChannels& channels, std::uint32_t id)
{
    return channels.get3DFolder().getChildWithID(id);
}

// The limit is absolute: 1e-7 itself counts as zero and 2e-7 does not. It serves scales,
// determinants and a single matrix entry alike.
bool solidNearZero(double v)
{
    return std::abs(v) <= 1e-7;
}

// A missing folder, a missing channel or one of another type reads as 0.0, so buildSolidScene gets
// a pan or ticker of 0 instead of a failure.
double solidFolderValue(QVChannelFolder& root, std::uint32_t folderID, std::uint32_t id, const CMTime& time)
{
    auto* folder = dynamic_cast<QVChannelFolder*>(root.getChildWithID(folderID));
    auto* channel = folder ? dynamic_cast<QVChannel*>(folder->getChildWithID(id)) : nullptr;
    return channel ? channel->getValueAsDouble(time) : 0.0;
}

/// column 3 += column (0 for x, 1 for y) × amount: a move in the glyph's own
/// space.
void solidTranslateInOwnSpace(KWMatrix44Tmpl<double>& m, int axis, double amount)
{
    if (amount == 0.0)
        return;
    // Adding a multiple of a column to column 3 is the same as multiplying by a translation on the
    // right. With column 0 at (2, 0, 0, 0) and an amount of 3, x moves by 6. Row 3 is included so
    // that a matrix with perspective stays consistent, and columns 0 and 1 are untouched, so moves
    // made one after another simply add up.
    for (int r = 0; r < 4; ++r)
        m(r, 3) += m(r, axis) * amount;
}

// Determinant of the upper left 3×3 part, the translation left out. Scales of 2, 3 and 4 give 24;
// a collapsed axis gives 0, which is how addSolidGlyphs finds a glyph that has no volume.
double det3(const KWMatrix44Tmpl<double>& m)
{
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

// Upright box around the four transformed corners, taken at z = 0. A quarter turn that sends (x,
// y) to (-y, x) makes {-1, 0, 1, 2} of the rectangle {0, 0, 2, 1}.
KWRect<double> transformedBounds(const KWRect<double>& r, const KWMatrix44Tmpl<double>& m)
{
    const double xs[2] = {r.x, r.x + r.width}, ys[2] = {r.y, r.y + r.height};
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool first = true;
    for (double x : xs)
        for (double y : ys) {
            const double w = m(3, 0) * x + m(3, 1) * y + m(3, 3);
            // A w of exactly zero would divide by zero; such a corner is left undivided.
            const double div = w != 0.0 ? w : 1.0;
            const double px = (m(0, 0) * x + m(0, 1) * y + m(0, 3)) / div;
            const double py = (m(1, 0) * x + m(1, 1) * y + m(1, 3)) / div;
            // The first corner starts both ranges. Without this the initial zeros would stretch
            // the box to the origin for a glyph that lies away from it.
            if (first)
                x0 = x1 = px, y0 = y1 = py, first = false;
            x0 = std::min(x0, px), x1 = std::max(x1, px);
            y0 = std::min(y0, py), y1 = std::max(y1, py);
        }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Key by which addSolidGlyphMaterials tells whether the last material made can serve again.
// Opacity and the two offsets are hashed with the material's own content, because the same
// material at another opacity or alignment has to be made anew.
KWHash128 materialHash(const QVMaterialBase& material, double opacity, double offsetX, double offsetY)
{
    KWHashWriteStream stream;
    stream.reset();
    const_cast<QVMaterialBase&>(material).writeBody(stream, false, true, true);
    stream.writeValue(opacity);
    stream.writeValue(offsetX);
    stream.writeValue(offsetY);
    // The stream is closed before the hash is read, so that everything written counts in it.
    stream.close();
    return stream.getHash();
}

/// The scene's lights moved by `worldToLayer` into the space the layer's
/// solids are built in, their directions kept of unit length.
VxLightSet lightsMovedBy(const KWMatrix44Tmpl<double>& worldToLayer, const VxLightSet& lights)
{
    VxLightSet out = lights;
    for (VxLight& light : out.lights) {
        light.transformBy(worldToLayer);
        // A reference into the light itself. The assignment below is still sound, since the new
        // vector is built from all three old components before the old direction is overwritten.
        const KWVector3<double>& d = light.direction;
        const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // A direction of zero or non-finite length cannot be normalized and stays as the transform
        // left it; dividing would spread NaN into the lighting.
        if (length > 0.0 && std::isfinite(length))
            light.direction = KWVector3<double>(d.x / length, d.y / length, d.z / length);
    }
    return out;
}

/// The scene's frame size, the size of the 360-degree image a partition is
/// rendered into inside an equirectangular group; 0, 0 outside a scene.
std::pair<int, int> solidSceneSize(const QVScene* scene)
{
    if (!scene)
        return {0, 0};
    return {static_cast<int>(scene->getSettings().width), static_cast<int>(scene->getSettings().height)};
}

} // namespace

// Gives the bevel width and depth of one edge for one glyph: the style's corner size, then changed
// by the glyph sequence. Side 1 is the back and any other value the front. Either output pointer
// may be null.
void getBevelSize(double* width, double* depth, unsigned side, const QV3DExtrusionProperties& properties,
                  unsigned glyphID, TXSequenceChannels& channels, const CMTime& time)
{
    double w = 0.0, d = 0.0;
    // The outputs are cleared first, so the early returns for square edges leave 0 and not the
    // caller's old values.
    if (width)
        *width = 0.0;
    if (depth)
        *depth = 0.0;
    bool back = side == 1;
    if (back) {
        // Back profiles are numbered two above the front ones, with 0 meaning "as the front". So 0
        // goes on with the front's size and the front's sequence channel, and 2 is the back's
        // square edge, as 0 is the front's.
        const int profile = properties.getBackProfileChannel().getValueAsInt(kCMTimeZero);
        if (profile == 0)
            back = false; // the back follows the front
        else if (profile - 2 == 0)
            return; // a square back edge
    }
    // Also reached for a back that follows the front, so a square front makes that back square as
    // well.
    if (!back && properties.getFrontProfileChannel().getValueAsInt(kCMTimeZero) == 0)
        return; // a square front edge
    const std::pair<double, double> size =
        back ? properties.getBackCornerSize(time) : properties.getFrontCornerSize(time);
    w = size.first, d = size.second;
    auto* pair = dynamic_cast<QVChannelFolder*>(
        threeDChannel(channels, back ? TXSequenceChannels::kBackEdgeSizeID : TXSequenceChannels::kFrontEdgeSizeID));
    if (pair) {
        // The sequence's change for this glyph, with the style's size as the
        // channel's own value; nothing is written into the channel.
        const double glyph = static_cast<double>(glyphID);
        // Child 0 of the size pair changes the width and child 1 the depth. They are tested
        // separately, so one axis can be sequenced while the other keeps the style's size.
        if (auto* x = dynamic_cast<QVChannel*>(pair->getChild(0)); x && onAndParentOn(x))
            w = throughSequence(*x, w, time, glyph);
        if (auto* y = dynamic_cast<QVChannel*>(pair->getChild(1)); y && onAndParentOn(y))
            d = throughSequence(*y, d, time, glyph);
    }
    if (width)
        *width = w;
    if (depth)
        *depth = d;
}

void TXTextLayout::buildSolidRenderGraph(const QVRenderParams& params, VxGraphBuilder* builder,
                                         const QVRenderGraphState& state)
{
    buildSolidScene(params, builder, state);
}

// Runs the whole build in a fixed order: reference positions, group, lights, glyph records,
// extrusion, then the properties of the resulting geode. The steps pass results on through the
// group, the glyph sequence, the material statistics and the builder, so they cannot be moved
// freely.
void TXTextLayout::buildSolidScene(const QVRenderParams& params, VxGraphBuilder* builder,
                                   const QVRenderGraphState& state)
{
    if (!builder)
        throw KWNullPointerException();
    const CMTime& time = params.getTime();
    const CMTime local = globalToLocalTime(time);

    // Must come before the glyph loop, which reads the reference center and the reference glyph
    // positions and image offsets.
    updateReferenceGlyphPositions(params);
    KWPtr<VxSolidGroup> group = makeSolidGroup(params, state, local);
    // May replace the builder's lights. The set it had before is returned here and handed to
    // extrudeSolidGlyphs, which puts it back.
    const VxLightSet builderLights = prepareSolidPass(params, *builder, state);
    // Opens the group on the builder; extrudeSolidGlyphs closes it with endInsertingIntoGroup.
    builder->addGroupAndMakeCurrent(KWPtr<VxGroup>(group));

    // Pan and ticker.
    QVChannelFolder& object = getObjectFolder();
    const double pan = solidFolderValue(object, kPanFolderID, kPanPositionID, time);
    const double ticker = solidFolderValue(object, kPanFolderID, kTickerPositionID, time);

    // Set before addSolidLights, which turns it off again when the render shows no lighting. In
    // the other order that decision would be lost.
    group->lit = getObjectLighting(time) != 2;
    // One count for the whole build: the lights register their shadow maps in it and the materials
    // receive the same object as they are made.
    QVMaterialStatistics statistics;
    addSolidLights(params, *group, time, statistics);

    // Collects the records while the glyph loop runs. Nothing is extruded until process is called,
    // so the list of failed glyphs is asked for after that.
    TXExtrude3DGlyphSequence sequence(getInstanceID(), state);
    addSolidGlyphs(params, state, pan, ticker, sequence, statistics);
    extrudeSolidGlyphs(params, *builder, sequence, builderLights);
    reportGlyphsThatDidNotExtrude(sequence);
    setSolidGeodeProperties(params, state, *builder);
}

/// What the glyph loop of addSolidGlyphs carries from one glyph to the next:
/// the values every glyph's materials are made from, and the last materials
/// made, kept for the glyphs after while nothing they depend on changes.
struct TXTextLayout::SolidGlyphPass {
    SolidGlyphPass(const QVRenderGraphState& state, const CMTime& time, QVRenderParams& glyphParams,
                   const KWMatrix44Tmpl<double>& elementMatrix, double elementOpacity,
                   QVMaterialStatistics& statistics)
        : state(state), time(time), glyphParams(glyphParams), elementMatrix(elementMatrix),
          elementOpacity(elementOpacity), statistics(statistics)
    {
    }

    // The references point at the locals and parameters of addSolidGlyphs, so a pass must not
    // outlive that call.
    const QVRenderGraphState& state;
    const CMTime& time;
    QVRenderParams& glyphParams;
    const KWMatrix44Tmpl<double>& elementMatrix;
    double elementOpacity;
    QVMaterialStatistics& statistics;
    // Compared by address to see whether the style changed; it is not read through and owns
    // nothing.
    const TXTextStyle* lastStyle = nullptr;
    double lastOpacity = 1.0;
    KWPtr<VxMaterial> lastMaterial;
    // Has a meaning only once lastMaterial is set, which is why the pointer is tested before the
    // hash.
    KWHash128 lastHash;
    // False until the first glyph has gone through the materials, so that glyph takes the full
    // path even if its opacity equals the initial lastOpacity of 1.0.
    bool anyRecord = false;
};

KWPtr<VxSolidGroup> TXTextLayout::makeSolidGroup(const QVRenderParams& params, const QVRenderGraphState& state,
                                                 const CMTime& local)
{
    KWPtr<VxSolidGroup> group = VxSolidGroup::make();
    group->elementID[0] = getInstanceID();
    group->setIndex(getInstanceID());
    group->name = "3D Text";
    // The same flag makes addSolidGlyphs take an element opacity of 1.0 in place of the layer's
    // own.
    if (state.graphFlag)
        group->renderMode = state.graphValue;
    auto* shadows = dynamic_cast<QVFolderElementShadows*>(&getElementShadowsFolder());
    // With shadows switched off for the render, cast and receive are not read and the group keeps
    // the values it was made with. The channels are read in the layer's local time, not the time
    // of the params.
    if (shadows && params.getShowShadows()) {
        group->castShadows = shadows->cast().getValueAsDouble(local) != 0.0;
        group->receiveShadows = shadows->receive().getValueAsDouble(local) != 0.0;
    }
    // Read whether or not the render shows shadows. Without a shadows folder it is false.
    group->shadowsOnly = shadows && shadows->only().getValueAsDouble(local) != 0.0;

    return group;
}

void TXTextLayout::addSolidLights(const QVRenderParams& params, VxSolidGroup& solidGroup, const CMTime& time,
                                  QVMaterialStatistics& statistics)
{
    VxSolidGroup* group = &solidGroup;
    // One light set serves the whole layer, so lighting and self shadows come from the style of
    // the first run; runs after it have no say. Without any run the defaults below hold.
    std::shared_ptr<TXTextStyle> firstStyle = _styleRuns.empty() ? nullptr : _styleRuns.front()->getStyle();
    if (params.getShowLighting()) {
        int index = 0;
        double intensity = 1.0, opacity = 1.0, softness = 1.0;
        bool selfShadows = false;
        if (firstStyle) {
            const QV3DExtrusionProperties& p = firstStyle->getExtrusionProperties();
            index = p.getLightingStyleChannel().getValueAsInt(time);
            intensity = p.getLightingIntensityChannel().getValueAsDouble(time);
            selfShadows = p.getSelfShadowsFolder().isEnabled();
            opacity = p.getSelfShadowsOpacityChannel().getValueAsDouble(time);
            // The channel is in percent: 50 becomes 0.5 here and a shadowSoftness of 10 below.
            softness = p.getSelfShadowsSoftnessChannel().getValueAsDouble(time) / 100.0;
        }
        VxLightSet set;
        try {
            set = QVLightingStyle::getLightSet(index, params.getWorkingColorSpace());
        } catch (const KWException&) {
            // A lighting style that cannot be had adds no lights, and the text is still built.
            set = VxLightSet();
        }
        for (const VxLight& source : set.lights) {
            // A copy per light, so that intensity and shadow settings do not reach the set they
            // came from.
            KWPtr<VxLight> light(new VxLight(source));
            // Only the three color components are scaled; the fourth is left alone.
            for (int c = 0; c < 3; ++c)
                light->color[c] = static_cast<float>(light->color[c] * intensity);
            // The range test relies on the order of the light types: those from kDirectional
            // through kSpot may cast shadows here.
            if (selfShadows && params.getShowShadows() && light->type >= VxLight::kDirectional &&
                light->type <= VxLight::kSpot) {
                if (light->castsShadows)
                    statistics.registerMap(1024, 1);
            } else {
                // Any other light is forced not to cast, whatever the light set asked for, and
                // also when self shadows or the render's shadows are off.
                light->castsShadows = false;
            }
            light->shadowColor[3] = static_cast<float>(opacity);
            light->shadowSoftness = softness * 20.0;
            light->uniformSoftness = true;
            group->addChild(KWPtr<VxSceneObject>(light));
        }
    } else {
        // With lighting off a single white ambient light stands in for the light set and the group
        // is marked unlit, overriding what buildSolidScene chose.
        KWPtr<VxLight> light(new VxLight());
        light->type = VxLight::kAmbient;
        light->color = KWWorkingColorVector{1, 1, 1, 1};
        light->castsShadows = false;
        group->addChild(KWPtr<VxSceneObject>(light));
        group->lit = false;
    }
}

// Makes one record for each glyph that can be seen. The tests for style, visibility, bounds, scale
// and opacity come before the record is added, so a glyph passed over leaves no empty record in
// the sequence.
void TXTextLayout::addSolidGlyphs(const QVRenderParams& params, const QVRenderGraphState& state, double pan,
                                  double ticker, TXExtrude3DGlyphSequence& sequence,
                                  QVMaterialStatistics& statistics)
{
    const CMTime& time = params.getTime();
    QVRenderParams glyphParams(params);
    KWMatrix44Tmpl<double> elementMatrix;
    {
        QVRenderState elementState = params.getRenderState();
        getTransformMatrix(&elementMatrix, elementState);
        // A near-zero entry here, as from a z scale of 0, would flatten the depth, so it becomes
        // 1.
        if (solidNearZero(elementMatrix(2, 2)))
            elementMatrix(2, 2) = 1.0;
        // Adds centerY times row 3 to row 1, which moves the result in y after the layer's
        // transform. With a last row of (0, 0, 0, 1) and a center of 12, the one entry that
        // changes is (1, 3), by 12.
        const double centerY = getReferenceCenterY();
        if (centerY != 0.0)
            for (int c = 0; c < 4; ++c)
                elementMatrix(1, c) += centerY * elementMatrix(3, c);
    }
    const double elementOpacity = state.graphFlag ? 1.0 : getOpacity(time);
    // A channel that is absent or disabled is treated alike: the glyph's opacity gets a factor of
    // 1.0 from it.
    QVChannelBase* sequenceOpacity = txglyph::sequenceChannel(this, TXSequenceChannels::kFormatOpacityID);
    if (sequenceOpacity && !sequenceOpacity->isEnabled())
        sequenceOpacity = nullptr;
    const int direction = static_cast<int>(layerValue(kDirectionID, kCMTimeZero));

    SolidGlyphPass pass(state, time, glyphParams, elementMatrix, elementOpacity, statistics);
    std::uint32_t k = 0;
    for (std::size_t position = 0; position < _textObjects.size(); ++position) {
        const std::shared_ptr<TXTextObject>& glyph = _textObjects[position];
        // Counted before any glyph is skipped, so k is the position plus 1. Hiding a glyph
        // therefore does not change the jitter of those after it.
        ++k;
        if (!glyph)
            continue;
        const std::shared_ptr<TXTextStyle> style = glyph->styleRun ? glyph->styleRun->getStyle() : nullptr;
        if (!style)
            continue;
        const QV3DExtrusionProperties& extrusion = style->getExtrusionProperties();

        // Placement jitter.
        const std::uint32_t seed = static_cast<std::uint32_t>(style->getSeedChannel().getValueAsInt(kCMTimeZero));
        // The reach of the jitter grows with the type size: a size of 72 gives 72 / 48 × 32 = 48.
        const double R = static_cast<double>(style->getSize(time)) / 48.0 * 32.0;
        // Built from the style's seed and the glyph's place alone, so a glyph is jittered the same
        // way on each render. Unsigned multiplication wraps on overflow, which does no harm to a
        // hash key.
        const std::uint32_t key = seed * k;
        auto h = [key](std::uint32_t a, std::uint32_t b) {
            return static_cast<double>(TXExtrude3DGlyphSequence::hash(key, a, b)) / 4294967295.0;
        };
        // The six values differ because each takes its own pair of multiples of k. Changing a
        // multiplier moves the glyphs of existing text.
        const KWVector2<double> jitterX(h(k, 2 * k) * R, h(3 * k, 4 * k) * R);
        const KWVector2<double> jitterY(h(5 * k, 6 * k) * R, h(7 * k, 8 * k) * R);
        const KWVector2<double> jitterZ(h(9 * k, 10 * k) * R, h(11 * k, 12 * k) * R);

        // Visibility.
        if (!glyph->isFaceVisible(time) || !glyph->visible || glyph->uniChar == 10 || glyph->glyphID == 65535)
            continue;
        const KWRect<double> bounds = glyph->getImageBounds(params.getRenderState());
        // A glyph with an empty box on either axis has no outline to extrude.
        if (bounds.width == 0.0 || bounds.height == 0.0)
            continue;

        // Degenerate transforms.
        if (_glyphTransforms) {
            // The layer's own transform for the glyph is judged by its determinant. Without a
            // transform map the glyph's three scales are tested instead, since a zero on any axis
            // flattens the solid.
            if (solidNearZero(det3(getGlyphTransform(glyph->getID()))))
                continue;
        } else {
            double sx = 1.0, sy = 1.0, sz = 1.0;
            glyph->getScale(params, sx, sy, sz, true, true);
            if (solidNearZero(sx) || solidNearZero(sy) || solidNearZero(sz))
                continue;
        }

        // Opacity.
        const double glyphOpacity =
            elementOpacity * glyph->getOpacityFactor(time) *
            (sequenceOpacity ? txglyph::valueOf(sequenceOpacity, time, glyph->getID(), 1.0) : 1.0);
        // Written as a negation so that a NaN opacity is skipped too; a plain test for <= 0.0
        // would let it through.
        if (!(glyphOpacity > 0.0))
            continue;

        // The record.
        TXExtrude3DGlyph* record = sequence.addExtrudeGlyph();
        record->placementJitterX = jitterX;
        record->placementJitterY = jitterY;
        record->placementJitterZ = jitterZ;

        // The glyph's transform. Taken before the materials, which
        // are given it too: looking the glyph up in the layer's transform
        // map would make the map when the layer has none (a build outside
        // the layer's own graph), and every glyph after would be placed by
        // its empty entries.
        KWMatrix44Tmpl<double> transform;
        if (_glyphTransforms)
            transform = getGlyphTransform(glyph->getID());
        else
            glyph->getTransformMatrix(transform, params, true, false, ticker, pan, nullptr);

        // The materials get the transform as it stands here, before the move for vertical text
        // below; the record gets the moved one.
        addSolidGlyphMaterials(pass, *record, *glyph, style, glyphOpacity, transform, position);

        // The transform: vertical text is moved by the glyph's texture box.
        if (direction != 0) {
            // Filled in by getTextureBounds and then used to bring the image bounds into the same
            // space as T.
            KWMatrix44Tmpl<double> textureMatrix;
            const KWRect<double> T = glyph->getTextureBounds(params, false, 0.0, textureMatrix, false, false);
            const KWRect<double> B = transformedBounds(bounds, textureMatrix);
            // The four moves add up to the difference of the right edges less T.x in x, and the
            // difference of the far y edges plus 2 in y. With T {0, 0, 10, 20} and B {2, 3, 5, 8},
            // x moves by 7 - 10 = -3 and y by -20 + 13 = -7, both along the glyph's own axes.
            solidTranslateInOwnSpace(transform, 0, -T.x);
            solidTranslateInOwnSpace(transform, 1, -(T.y + T.height));
            solidTranslateInOwnSpace(transform, 1, B.y + B.height + 2.0);
            solidTranslateInOwnSpace(transform, 0, (B.x + B.width) - (T.x + T.width));
        }
        record->transform = transform;

        describeSolidGlyph(*record, *glyph, *style, extrusion, position, time);

        // Its effects.
        record->setUpEffects(params, glyph.get());
    }
}

// Gives the record its materials, making new ones only where needed. A glyph with the style and
// opacity of the one before, and no sequenced material, goes straight through and its record's
// list stays empty.
void TXTextLayout::addSolidGlyphMaterials(SolidGlyphPass& pass, TXExtrude3DGlyph& record, TXTextObject& glyph,
                                          const std::shared_ptr<TXTextStyle>& style, double glyphOpacity,
                                          const KWMatrix44Tmpl<double>& transform, std::size_t position)
{
    const std::vector<QVMaterialBase*>& materials = style->getMaterials();
    // One sequenced material is enough to send every glyph through the loop, because its look can
    // differ from glyph to glyph.
    bool sequenced = false;
    for (std::size_t m = 0; m < materials.size(); ++m)
        if (_sequenceChannels.isMaterialEnabled(m))
            sequenced = true;
    if (!pass.anyRecord || style.get() != pass.lastStyle || glyphOpacity != pass.lastOpacity || sequenced) {
        for (std::size_t m = 0; m < materials.size(); ++m) {
            const auto* layered = dynamic_cast<const QVLayeredMaterial*>(materials[m]);
            if (!layered)
                continue;
            try {
                const KWHash128 hash =
                    materialHash(*layered, glyphOpacity, glyph.alignmentOffset[0], glyph.alignmentOffset[1]);
                // A sequenced material is made anew even when the hash is unchanged: the hash does
                // not take in the glyph's ID, which makeLayeredMaterial passes on for the
                // sequence.
                const bool materialSequenced = _sequenceChannels.isMaterialEnabled(m);
                if (materialSequenced || !pass.lastMaterial || hash != pass.lastHash) {
                    VxMaterialAlpha alpha;
                    alpha.first = pass.elementOpacity;
                    // The opacity is split in two factors whose product is the glyph's opacity: an
                    // element opacity of 0.5 and a glyph opacity of 0.2 give 0.5 and 0.4. The test
                    // keeps an element opacity of 0 from dividing.
                    alpha.second = glyphOpacity / (pass.elementOpacity > 0.0 ? pass.elementOpacity : 1.0);
                    KWPtr<VxLayeredMaterial> made = makeLayeredMaterial(
                        pass.glyphParams, pass.state, layered, pass.time, pass.elementMatrix, transform, glyph, alpha,
                        pass.statistics);
                    // A material that comes back null adds nothing and leaves the last material
                    // and its hash as they were.
                    if (!made)
                        continue;
                    made->setParts(static_cast<int>(layered->facetAssignmentChannel().getValueAsInt(kCMTimeZero)));
                    pass.lastMaterial = KWPtr<VxMaterial>(made);
                    pass.lastHash = hash;
                    record.materials.push_back(pass.lastMaterial);
                } else if (position == 0) {
                    record.materials.push_back(pass.lastMaterial);
                }
            } catch (const KWException&) {
                // A material that cannot be made is left out.
            }
        }
        // Noted after the loop even if a material failed, so the next glyph of the same style and
        // opacity does not try the failing one again, unless a material is sequenced.
        pass.lastStyle = style.get();
        pass.lastOpacity = glyphOpacity;
    }
    pass.anyRecord = true;
}

// Fills the record with what the extruder needs: depth, bevel profile, font and placement. The
// bevel sizes come from getBevelSize, which has already applied the sequence, and the extrusion
// depth from the glyph itself.
void TXTextLayout::describeSolidGlyph(TXExtrude3DGlyph& record, TXTextObject& glyph, TXTextStyle& style,
                                      const QV3DExtrusionProperties& extrusion, std::size_t position,
                                      const CMTime& time)
{
    // The extrusion values.
    record.extrusionDirection = extrusion.getDirectionChannel().getValueAsInt(kCMTimeZero);
    record.extrusionDepth = glyph.getExtrusionDepth(time);
    const int corner = extrusion.getCornerStyleChannel().getValueAsInt(kCMTimeZero);
    double frontWidth = 0.0, frontDepth = 0.0, backWidth = 0.0, backDepth = 0.0;
    ::getBevelSize(&frontWidth, &frontDepth, 0, extrusion, glyph.getID(), _sequenceChannels, time);
    ::getBevelSize(&backWidth, &backDepth, 1, extrusion, glyph.getID(), _sequenceChannels, time);

    // The font.
    const KWString fontName = glyph.substituteFontName.empty() ? style.getFontName() : glyph.substituteFontName;
    const float pointSize = style.getSize(time);
    // Profiles are built for a size of 72 and the lengths are divided by s to match: at 144, s is
    // 2 and a bevel 4 wide enters the profile as 2.
    const float s = pointSize / 72.0f;

    // The bevel profile.
    const int frontProfile = extrusion.getFrontProfileChannel().getValueAsInt(kCMTimeZero);
    const int backProfile = extrusion.getBackProfileChannel().getValueAsInt(kCMTimeZero);
    int frontType = frontProfile;
    // Brings the back's numbering to the front's: 3 becomes type 1, and 0 takes the front's type.
    // A back profile of 1 would give -1 and is raised to 0 below.
    int backType = backProfile != 0 ? backProfile - 2 : frontProfile;
    if (backType < 0)
        backType = 0;
    // A bevel of no width and no depth has nothing to shape, so a type that has a face falls back
    // to 0. Either size alone is enough to keep the type.
    if (frontWidth == 0.0 && frontDepth == 0.0 && VxExtrudeProfile::hasFace(static_cast<VxMATExtrusionType>(frontType)))
        frontType = 0;
    if (backWidth == 0.0 && backDepth == 0.0 && VxExtrudeProfile::hasFace(static_cast<VxMATExtrusionType>(backType)))
        backType = 0;
    VxExtrusionParameters& parameters = record.extrusionParameters;
    parameters.cornerStyle = static_cast<VxCornerStyle>(corner);
    parameters.sampling = 3;
    parameters.tolerance = 0.1;
    // A size of zero would divide by zero; the lengths are then used unscaled.
    const double sd = s != 0.0f ? static_cast<double>(s) : 1.0;
    try {
        // The profile takes both depths first and then both widths, front before back in each
        // pair, whereas getBevelSize gives width before depth. All are doubles, so a swap would
        // compile unnoticed.
        parameters.profile.build(frontDepth / sd, backDepth / sd, frontWidth / sd, backWidth / sd, frontType,
                                 backType, record.extrusionDepth / sd,
                                 static_cast<double>(static_cast<float>(
                                     extrusion.getWeightChannel().getValueAsDouble(time))));
    } catch (const KWException&) {
        // A profile the extruder cannot build: a plain square edge.
        parameters.profile.build(0.0, 0.0, 0.0, 0.0, 0, 0, record.extrusionDepth / sd,
                                 static_cast<double>(static_cast<float>(
                                     extrusion.getWeightChannel().getValueAsDouble(time))));
    }

    // What the glyph is.
    record.glyph = glyph.glyphID;
    record.character = glyph.uniChar;
    record.fontName = fontName;
    record.fullFontName = fontName;
    record.size = pointSize;
    // Looked up by the glyph's position in the layer's list, not by its ID. The index below is the
    // ID, so the two must not be exchanged.
    const KWVector3<double> placed = getReferenceGlyphPosition(position);
    const KWVector2<double> offset = getReferenceImageOffset(position);
    record.placementTranslation = placed;
    record.placementBoundsTranslation = offset;
    record.index = glyph.getID();
}

// Sets the builder up for the 3D pass and returns the lights it had on entry, not those put in
// their place, so that the caller can restore them.
VxLightSet TXTextLayout::prepareSolidPass(const QVRenderParams& params, VxGraphBuilder& solidBuilder,
                                          const QVRenderGraphState& state)
{
    // The 3D pass is lit by the scene's lights as well when nothing above
    // the layer chose lights for it.
    VxGraphBuilder* builder = &solidBuilder;
    // Copied before setLights is called; after it the earlier set could no longer be read from the
    // builder.
    const VxLightSet builderLights = builder->getLights();
    // Lights already on the builder win, and an empty set of scene lights changes nothing.
    if (params.getShowLighting() && builderLights.lights.empty() && !state.shadowLights.lights.empty()) {
        // Where the layer group keeps the identity (a layer seen by a
        // precomposition camera, one precomposed for a camera of its own, a
        // render in the layer's own space) the solids stand in the layer's
        // own space: lights kept in world space would turn and move with
        // the text, lighting it and casting its shadows from the wrong
        // place. Elsewhere the group puts the solids where the layer stands
        // among the scene's lights.
        if (layerGroupKeepsLayerSpace(params, _solidSceneForPrecompCamera)) {
            QVRenderState world = params.getRenderState();
            // Without a local origin the inverse matrix leads from world space to the layer's,
            // which is the space the lights are kept in before they are moved.
            world.setLocalOriginNode(nullptr);
            KWMatrix44Tmpl<double> worldToLayer;
            getInvTransformMatrix(&worldToLayer, world);
            builder->setLights(lightsMovedBy(worldToLayer, state.shadowLights));
        } else {
            builder->setLights(state.shadowLights);
        }
    }
    // Through a camera inside a 360-degree group the pass is rendered into
    // that group.
    const KWPtr<VxCamera>& camera = params.getCamera();
    // Without a camera the pass is prepared with no lights from the params and a size of 0 by 0.
    if (camera) {
        const auto [width, height] = solidSceneSize(getScene());
        builder->prepare3d(params.getWorkingGamut(), KWPtr<const VxCamera>(camera), params.getLights(), width, height,
                           false);
    } else {
        builder->prepare3d(params.getWorkingGamut(), KWPtr<const VxCamera>(), VxLightSet(), 0, 0, false);
    }
    return builderLights;
}

void TXTextLayout::extrudeSolidGlyphs(const QVRenderParams& params, VxGraphBuilder& solidBuilder,
                                      TXExtrude3DGlyphSequence& sequence, const VxLightSet& builderLights)
{
    VxGraphBuilder* builder = &solidBuilder;
    const KWPtr<VxCamera>& camera = params.getCamera();
    // Passes on the same camera, lights and size that prepareSolidPass gave to prepare3d; a change
    // to one of the two calls belongs in the other as well.
    if (camera) {
        const auto [width, height] = solidSceneSize(getScene());
        sequence.process(builder, params.getWorkingGamut(), KWPtr<const VxCamera>(camera), params.getLights(), width,
                         height);
    } else {
        sequence.process(builder, params.getWorkingGamut(), KWPtr<const VxCamera>(), VxLightSet(), 0, 0);
    }
    // Restored after process, which needs the pass's own lights, and before the group is closed,
    // so what is built next on this builder finds the lights it had.
    builder->setLights(builderLights);
    builder->endInsertingIntoGroup();
}

void TXTextLayout::reportGlyphsThatDidNotExtrude(TXExtrude3DGlyphSequence& sequence)
{
    // Every face the font menu passes over would ask about its glyphs.
    if (QVApplication::userIsScrollingThroughFonts())
        return;
    std::vector<std::pair<KWString, std::uint16_t>> failed;
    sequence.getGlyphsThatDidNotProcess(failed);
    // Nothing is reported when all glyphs extruded. Otherwise the failures go out in one call,
    // each with the font it was looked for in.
    if (!failed.empty()) {
        std::vector<std::pair<KWString, char16_t>> pairs;
        for (const auto& [font, character] : failed)
            pairs.emplace_back(font, static_cast<char16_t>(character));
        reportErrorWithGlyphs(pairs);
    }
}

void TXTextLayout::setSolidGeodeProperties(const QVRenderParams& params, const QVRenderGraphState& state,
                                           VxGraphBuilder& builder)
{
    // The builder may have no geode for the pass, and then there is nothing to set.
    if (const KWPtr<VxGeode>& geode = builder.get3dGeode()) {
        geode->setIndex(getInstanceID());
        // Called first, so that the settings below, which turn off lighting and shadows for the
        // geode, have the last word over the layer's general ones.
        setGeodeProperties(params, state, *geode);
        // The solids light and shadow themselves in the solid renderer: the
        // geode that shows them is no lit card, and casts and receives
        // nothing in the flat renderer's shadow passes (its own pass would
        // draw the geode again, without end).
        geode->setLit(false);
        const KWPtr<VxLightFilter>& filter = geode->getLightFilter();
        filter->material.castsShadows = false;
        filter->material.receivesShadows = false;
        geode->doesReflect = true;
        geode->visibleOutsideReflection = true;
    }
}

// Gathers what a material needs to know about its glyph and layer and lets it build its renderer
// counterpart. The result can be null, for a null material or one that builds something other than
// a VxLayeredMaterial; addSolidGlyphMaterials passes over it.
KWPtr<VxLayeredMaterial> TXTextLayout::makeLayeredMaterial(const QVRenderParams& params,
                                                           const QVRenderGraphState& state,
                                                           const QVLayeredMaterial* material, const CMTime& time,
                                                           const KWMatrix44Tmpl<double>& matrixA,
                                                           const KWMatrix44Tmpl<double>& matrixB,
                                                           const TXTextObject& glyph, const VxMaterialAlpha& alpha,
                                                           QVMaterialStatistics& statistics)
{
    if (!material)
        return KWPtr<VxLayeredMaterial>();
    QVMaterialConstructionInfo info;
    info.alpha = alpha;
    if (auto* shadows = dynamic_cast<QVFolderElementShadows*>(&getElementShadowsFolder())) {
        // The shadow settings are read in the layer's local time, as in makeSolidGroup; sizes,
        // position and depth use the time passed in.
        const CMTime local = globalToLocalTime(params.getTime());
        info.receivesShadows = shadows->receive().getValueAsDouble(local) != 0.0;
        info.shadowsOnly = shadows->only().getValueAsDouble(local) != 0.0;
    }
    // A glyph without a style run still gets its material, with a font size of 0 and no sequence
    // folder.
    const std::shared_ptr<TXTextStyle> style = glyph.styleRun ? glyph.styleRun->getStyle() : nullptr;
    info.fontSize = style ? static_cast<double>(style->getSize(time)) : 0.0;
    // From addSolidGlyphMaterials these are the layer's element matrix, with its y center added,
    // and the glyph's own transform.
    info.matrixA = matrixA;
    info.matrixB = matrixB;
    getTranslation(&info.position, time);
    info.bounds = glyph.getImageBounds(params.getRenderState());
    info.sequenceIndex = static_cast<double>(glyph.charIndex);
    info.extrusionDepth = glyph.getExtrusionDepth(time);
    info.preview = false;
    // The material's per-glyph folder in the layer's set.
    const std::vector<QVMaterialBase*>* materials = style ? &style->getMaterials() : nullptr;
    // The material's slot is found by address in the glyph's style, since the sequence channels
    // are kept by slot number. The search ends at the first match, and a disabled slot leaves the
    // folder unset.
    if (materials)
        for (std::size_t m = 0; m < materials->size(); ++m)
            if ((*materials)[m] == material) {
                if (_sequenceChannels.isMaterialEnabled(m))
                    info.sequenceFolder = _sequenceChannels.materialSequenceFolder(m);
                break;
            }
    // The glyph's ID, as for the sequenced opacity and bevel sizes; sequenceIndex above is the
    // character index, a separate count.
    info.sequenceArgument = static_cast<double>(glyph.getID());
    // The solid renderer draws materials in a GL context of its own, also
    // for a CPU render: the material is built the same either way.
    KWPtr<VxMaterial> made = material->makeVxMaterial(params, state, info, statistics);
    return KWPtr<VxLayeredMaterial>(dynamic_cast<VxLayeredMaterial*>(made.get()));
}
