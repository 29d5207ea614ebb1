#pragma once

// An opaque rectangle of one colour in object space: the cards and floors of
// the layer renderer's test worlds (reflect, dof, seams).

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderer.h>

#include <kernwell/KWColorSpaceCache.h>

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBSolidColor.h>

#include <cstddef>
#include <vector>

namespace plexa::test {

class FlatCardSource : public VxImageSource {
public:
    FlatCardSource(const KWRect<double>& r, NBVec4f c) : rect(r), colour(c) { setImageSpace(kImageSpaceObject); }
    /// A grey level.
    FlatCardSource(const KWRect<double>& r, float v) : FlatCardSource(r, NBVec4f{v, v, v, 1}) {}
    KWPtr<VxImageSource> clone() const override { return KWPtr<VxImageSource>(new FlatCardSource(*this)); }
    int pixelTransformSupport(const VxRenderParameters&) override { return 0; }
    bool getBoundary(VxAgent&, KWRect<double>* out) override
    {
        if (out)
            *out = rect;
        return true;
    }
    NBRef<NBNode> getNimbrel(VxAgent&) override
    {
        NBRef<NBNode> crop(new NBCrop(static_cast<int>(rect.x), static_cast<int>(rect.y),
                                      static_cast<int>(rect.x + rect.width), static_cast<int>(rect.y + rect.height)));
        crop->SetInput(0, NBRef<NBNode>(new NBSolidColor(colour.x, colour.y, colour.z, colour.w)));
        return crop;
    }
    KWRect<double> rect;
    NBVec4f colour;
};

/// One pull of a renderer by its camera over size × size pixels into float
/// pixels, row-major; empty when the renderer gives no node or the render
/// fails. `tune` may change the render parameters first.
template <class Tune>
std::vector<NBVec4f> pullCardWorld(VxRenderer& renderer, NBRenderer* nb, int size, Tune&& tune)
{
    using Matrix = KWMatrix44Tmpl<double>;
    VxRenderParameters p(KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709), 1.0f);
    p.setNimbrelRenderer(nb);
    tune(p);
    KWRect<double> rect(0, 0, size, size);
    Matrix pixel;
    renderer.getCamera()->calcFilmSpaceTransform(&rect, &pixel);
    VxAgent agent(p, &pixel, true);
    NBRef<NBNode> node = renderer.getNimbrel(agent);
    if (!node)
        return {};
    std::vector<NBVec4f> out(std::size_t(size) * std::size_t(size));
    NBRendererOutput o;
    o.node = node.get();
    o.rect = NBRectMake4i(0, 0, size, size);
    o.format = kNBFormatRGBAFloat;
    o.bitmap = NBMakeRef<NBBitmap>(out.data(), sizeof(NBVec4f) * std::size_t(size), o.rect, kNBFormatRGBAFloat);
    if (nb->RenderNode(o) != 0)
        return {};
    return out;
}

} // namespace plexa::test
