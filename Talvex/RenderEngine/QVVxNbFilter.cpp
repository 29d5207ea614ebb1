/*
 * Renders an effect through the image graph and picks the scale it is rendered at.
 * pixelTransformSupport turns the effect's independence and the plug-in level into one level, and
 * fixPixelTransform uses that level to decide whether the reduced matrix stands or is replaced by
 * the node's scale times the resolution. Both take the time from the filter's own parameter copy,
 * which clone hands on to the new filter.
 */
#include <Talvex/RenderEngine/QVVxNbFilter.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/QVEffect.h>

#include <Vantrix/VxAgent.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWUUID.h>
#include <nimbrel/core/NBNode.h>
#include <paramlink/QVFactory.h>

#include <algorithm>
#include <cmath>

namespace {

// Node kinds that render their particles themselves, by the class
// identifiers their factories are registered under.
constexpr KWUUID kParticleEmitterClassID{0xEB05A238u, 0xB3C511D7u, 0xA70F0003u, 0x9366FB58u};
constexpr KWUUID kReplicatorClassID{0x43C1DC5Au, 0x125C11D9u, 0xA1D4000Au, 0x95B0025Au};

bool nbIsParticleSystem(QVSceneNode* node)
{
    QVFactory* factory = node->getFactory();
    return factory && (factory->isKindOfClass(kParticleEmitterClassID) || factory->isKindOfClass(kReplicatorClassID));
}

// The high-quality-resampling switch of the settings the scene renders with
// in its document's viewer: default export settings, with the switch of the
// document's first viewer when there is one.
bool nbSceneUsesHighQualityResampling(const QVScene& scene)
{
    QVExportSettings settings;
    scene.getSceneSettings(settings);
    return settings.getUseHighQualityResampling();
}

} // namespace

QVVxNbFilter::QVVxNbFilter() = default;

QVVxNbFilter::QVVxNbFilter(QVEffect* effect, const QVRenderParams& params, bool filmSpace)
    : QVVxFilter(effect, params, filmSpace)
{
    // The base constructor leaves the image space alone, so it is chosen here; with a null effect
    // the flag alone decides.
    if (filmSpace || (effect && effect->doesTransformFromLocalToScreenSpace()))
        setImageSpace(kImageSpaceFilm);
}

QVVxNbFilter::~QVVxNbFilter() = default;

KWPtr<VxImageSource> QVVxNbFilter::clone() const
{
    KWPtr<QVVxNbFilter> copy(new QVVxNbFilter(_effect, _params, _filmSpace));
    // Adds the input and the priority, which the constructor does not take.
    copyInto(*copy);
    return copy;
}

int QVVxNbFilter::pixelTransformSupport(const VxRenderParameters&)
{
    const int level = filterPixelTransformSupport();
    const CMTime& t = _params.getTime();
    const bool pixelIndependent = _effect && _effect->isPixelIndependent(t);
    const bool positionIndependent = _effect && _effect->isPositionIndependent(t);
    // Pixel independence wins over any plug-in level. After it, position independence lifts 0, 1
    // and 2 to 3 but leaves 4 or 5 alone, and a remaining 0 becomes 2.
    if (pixelIndependent)
        return 6;
    if (level < 3 && positionIndependent)
        return 3;
    return level == 0 ? 2 : level;
}

void QVVxNbFilter::fixPixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters)
{
    if (!m)
        return;
    // Runs first, so the early returns below keep its result and the translation read further down
    // comes from the reduced matrix.
    VxImageSource::fixPixelTransform(agent, m, parameters);
    const int level = pixelTransformSupport(parameters);
    if (level > 4)
        return;
    const CMTime& t = _params.getTime();
    QVFxFilter* filter = plugInFilter();
    if (filter && filter->doesSupportStableAnimation(t) && level > 2)
        return;

    // The node's scale: its size on screen decides the render scale, its
    // flips the sign of the translation.
    double ax = 1.0, ay = 1.0, sx = 1.0, sy = 1.0;
    QVSceneNode* node = _effect ? _effect->getSceneNode() : nullptr;
    if (auto* transformNode = dynamic_cast<QVTransformNode*>(node)) {
        double z = 1.0;
        transformNode->getScale(&sx, &sy, &z, _params.getRenderState(), false);
        ax = std::fabs(sx);
        ay = std::fabs(sy);
    }
    // Magnitudes and signed scales are clamped together: a node scale of -3 gives ax = 1 and sx =
    // -1, so the flip survives. An effect that is not a plug-in filter is not clamped.
    if (filter && !filter->doesSupportLargeRenderScale(t)) {
        ax = std::min(ax, 1.0);
        ay = std::min(ay, 1.0);
        sx = std::clamp(sx, -1.0, 1.0);
        sy = std::clamp(sy, -1.0, 1.0);
    }
    // Just the magnitudes go back to 1 here; sx and sy keep the node's scale for the translation.
    if (node && nbIsParticleSystem(node))
        if (QVScene* scene = node->getScene())
            if (nbSceneUsesHighQualityResampling(*scene))
                ax = ay = 1.0;

    const double fx = ax * _params.getResolution().x;
    const double fy = ay * _params.getResolution().y;
    KWMatrix44Tmpl<double>& x = *m;
    double tx = 0.0, ty = 0.0;
    const double w = x[3][3];
    // The resolution does not enter the translation. An unclamped node scale of -2 with resolution
    // 0.5, x[0][3] = 10 and w = 1 gives a diagonal entry of 1 and a translation of -20.
    if (level >= 3 && agent.useSourcePixelSpace && !(w > -0.0000001 && w < 0.0000001)) {
        tx = sx * x[0][3] / w;
        ty = sy * x[1][3] / w;
    }
    x.setIdentity();
    x[0][0] = fx;
    x[1][1] = fy;
    x[0][3] = tx;
    x[1][3] = ty;
}

NBRef<NBNode> QVVxNbFilter::getNimbrel(VxAgent& agent)
{
    if (!_effect)
        return {};
    return _effect->getNimbrel(agent, input, _params.getTime(), _params);
}

uint64_t QVVxNbFilter::estimateRenderMemory(std::set<KWHash128>&) { return 0; }
