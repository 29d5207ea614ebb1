#pragma once

// What the tests of the effect and generator render sources share: an effect
// whose answers the test sets, a bounded solid source, agents on the
// processor renderer and the pixels of a pull. Test-only.

#include <support/TestRenderPlugIn.h>

#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVVxFilter.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace filtertest {

using Matrix = KWMatrix44Tmpl<double>;

/// An effect that is no plug-in filter, answering what the test sets.
class ProbeEffect : public QVEffect {
public:
    ProbeEffect() : QVEffect(nullptr, KWString("Probe"), 0) {}

    bool isPixelIndependent(const CMTime&) override { return pixelIndependent; }
    bool isPositionIndependent(const CMTime&) override { return positionIndependent; }
    bool doesTransformFromLocalToScreenSpace() override { return screenSpace; }
    void getBounds(KWRect<double>* rect, const QVRenderState&) override
    {
        if (bounds)
            *rect = *bounds;
        else
            rect->width = rect->height = -1.0;
    }
    KWPtr<QVVxFilter> createNewVantrixNode(const QVRenderParams& params) override
    {
        ++made;
        madeAt = params.getTime();
        if (!makesFilters)
            return {};
        return KWPtr<QVVxFilter>(new QVVxFilter(this, params, false));
    }
    NBRef<NBNode> getNimbrel(VxAgent&, KWPtr<VxImageSource> input, const CMTime& time,
                             QVRenderParams& params) override
    {
        pulledInput = input.get();
        pulledAt = time;
        pulledColorSpace = params.getWorkingColorSpace();
        pulledGamma = params.getBlendingGamma();
        return node;
    }

    bool pixelIndependent = false;
    bool positionIndependent = false;
    bool screenSpace = false;
    bool makesFilters = true;
    std::optional<KWRect<double>> bounds;
    NBRef<NBNode> node;

    int made = 0;
    CMTime madeAt = kCMTimeZero;
    VxImageSource* pulledInput = nullptr;
    CMTime pulledAt = kCMTimeZero;
    KWColorSpaceHandle pulledColorSpace;
    float pulledGamma = 0.0f;
};

/// One premultiplied colour over a rectangle of pixels; renders any
/// transform (the agent hands it the identity) unless told otherwise.
class BoxSource : public VxImageSource {
public:
    BoxSource(const KWRect<int>& box, NBVec4f color, int level = 6) : box(box), color(color), level(level) {}

    int pixelTransformSupport(const VxRenderParameters&) override { return level; }
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        if (!knowsBoundary)
            return false;
        *out = KWRect<double>(box.x, box.y, box.width, box.height);
        return true;
    }
    bool filteredEdges() override { return edges; }
    using VxImageSource::filteredEdges;
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        NBRef<NBNode> solid = NBMakeRef<NBSolidColor>(color.x, color.y, color.z, color.w);
        NBRef<NBNode> crop = NBMakeRef<NBCrop>(box.x, box.y, box.x + box.width, box.y + box.height);
        crop->SetInput(0, solid);
        return crop;
    }
    KWPtr<VxImageSource> getSourceAtTime(CMTime time, bool, const QVRenderParams&) override
    {
        askedAt = time;
        return KWPtr<VxImageSource>(this);
    }

    KWRect<int> box;
    NBVec4f color;
    int level;
    bool knowsBoundary = true;
    bool edges = false;
    CMTime askedAt = kCMTimeZero;
};

/// Render parameters of the renderer on the processor, in linear Rec. 709.
struct CPUParameters {
    CPUParameters() : p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.8f)
    {
        renderer = NBMakeRef<NBCPURenderer>();
        p.setNimbrelRenderer(renderer.get());
    }
    VxRenderParameters p;
    NBRef<NBRenderer> renderer;
};

/// The pixels of a node over a rectangle (row by row from the bottom).
inline std::vector<NBVec4f> pixelsOf(NBRenderer* renderer, NBNode* node, NBRect rect)
{
    std::vector<NBVec4f> v(static_cast<std::size_t>(rect.Width() * rect.Height()));
    NBRendererOutput out;
    out.node = node;
    out.rect = rect;
    out.format = kNBFormatRGBAFloat;
    out.bitmap = NBMakeRef<NBBitmap>(v.data(), sizeof(NBVec4f) * static_cast<std::size_t>(rect.Width()), rect,
                                     kNBFormatRGBAFloat);
    EXPECT_EQ(renderer->RenderNode(out), 0);
    return v;
}

/// The first node of class T in a node tree, or null.
template <class T>
T* find(NBNode* n)
{
    if (!n)
        return nullptr;
    if (auto* t = dynamic_cast<T*>(n))
        return t;
    for (int i = 0; i < n->GetNumInputs(); ++i)
        if (T* t = find<T>(n->GetInput(i)))
            return t;
    return nullptr;
}

inline Matrix rows(std::initializer_list<double> values)
{
    Matrix m;
    int i = 0;
    for (double v : values) {
        m[i / 4][i % 4] = v;
        ++i;
    }
    return m;
}

inline void expectMatrixNear(const Matrix& actual, const Matrix& expected, const std::string& what)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual[r][c], expected[r][c], 1e-12) << what << " at [" << r << "][" << c << "]";
}

} // namespace filtertest
