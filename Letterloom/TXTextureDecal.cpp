/*
 * Fills the shape of a glyph with a texture while an image is rendered. getNimbrel pulls the
 * input's node and hands it to blend, which finds the texture's rectangle, places it with
 * placement, extends it with a wrap node and joins it to the input in a blend node. Input and
 * texture are pulled in the same requested colour space, so their values match where they meet.
 */
#include <Letterloom/TXTextureDecal.h>

#include <Letterloom/Nodes/HTextureBlend.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxImageTransform.h>

#include <kernwell/KWException.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/region/NBRect.h>
#include <nimbrel/nodes/NBTextureWrap.h>

#include <algorithm>
#include <cmath>

TXTextureDecal::TXTextureDecal(const KWPtr<VxImageSource>& t) : texture(t) {}

TXTextureDecal::~TXTextureDecal() = default;

KWPtr<VxImageSource> TXTextureDecal::clone() const
{
    auto* copy = new TXTextureDecal(texture);
    // The smart pointer takes the new object before copyFrom runs, so an exception there cannot
    // leak it. The clone refers to the same texture, not to a copy.
    KWPtr<VxImageSource> result(copy);
    copy->copyFrom(this);
    copy->offsetX = offsetX, copy->offsetY = offsetY;
    copy->scaleX = scaleX, copy->scaleY = scaleY;
    copy->pivotX = pivotX, copy->pivotY = pivotY;
    copy->wrapMode = wrapMode;
    copy->keepPosition = keepPosition;
    return result;
}

int TXTextureDecal::pixelTransformSupport(const VxRenderParameters&) { return 6; }

int TXTextureDecal::wrapModeFor(int setting)
{
    switch (setting) {
    case 1: return NBTextureWrap::kMirror;
    case 2: return NBTextureWrap::kRepeat;
    default: return NBTextureWrap::kClamp;
    }
}

// The calls multiply on the right, so a texture point meets them in reverse: centred, moved by the
// offset, then scaled about the pivot. The offset is therefore scaled too. With a boundary from x
// = 0 to 100, offsetX 10, scaleX 2 and pivotX 0, x = 100 goes to 50, then 60, then 120.
KWMatrix44Tmpl<double> TXTextureDecal::placement(const KWRect<double>& b) const
{
    KWMatrix44Tmpl<double> m;
    if (scaleX != 1.0 || scaleY != 1.0) {
        m.rightTranslate(pivotX, pivotY, 0.0);
        m.rightScale(scaleX, scaleY, 1.0);
        m.rightTranslate(-pivotX, -pivotY, 0.0);
    }
    m.rightTranslate(offsetX, offsetY, 0.0);
    if (!keepPosition)
        m.rightTranslate(-(b.x + b.width / 2.0), -(b.y + b.height / 2.0), 0.0);
    return m;
}

NBRef<NBNode> TXTextureDecal::getNimbrel(VxAgent& agent)
{
    NBRef<NBNode> in = input ? agent.getNimbrelInColorSpace(input.get(), agent.getRequestedColorSpace()) : NBRef<NBNode>();
    if (!in || !texture)
        return in;
    return blend(agent, in);
}

NBRef<NBNode> TXTextureDecal::blend(VxAgent& agent, const NBRef<NBNode>& in)
{
    if (!in || !texture)
        return in;
    // The texture is pulled through a copy of the agent, so the pull it
    // serves keeps its own boundary.
    VxAgent pull(agent);
    KWRect<double> b;
    if (!texture->getBoundary(pull, &b))
        throw KWException("TXTextureDecal::getNimbrel: _texture->getBoundary failed");
    // A negative size means the rectangle is not known yet, whereas a false return from
    // getBoundary is final and throws.
    if (b.width < 0.0 || b.height < 0.0) {
        // A source that learns its rectangle only when drawn (a layer's
        // picture) is drawn once in its own space to learn it.
        VxAgent probe(agent);
        // The identity transform makes the measured domain come out in the texture's own units,
        // which placement expects, and not in the agent's pixels.
        probe.setPixelTransform(KWMatrix44Tmpl<double>());
        try {
            NBRef<NBNode> drawn = probe.getNimbrel(texture.get());
            if (!drawn)
                return NBRef<NBNode>();
            // Keeps the fallback renderer alive until the domain has been read; `renderer` is only
            // a raw pointer to it.
            NBRef<NBRenderer> own;
            NBRenderer* renderer = probe.getNimbrelRenderer();
            if (!renderer) {
                own = NBMakeRef<NBCPURenderer>();
                renderer = own.get();
            }
            const NBRect dod = renderer->GetDOD(drawn.get());
            if (NBRectIsNull(dod) || NBRectIsInfinite(dod))
                throw KWException("TXTextureDecal::getNimbrel: _texture->getBoundary failed");
            b = KWRect<double>(dod.x0, dod.y0, dod.x1 - dod.x0, dod.y1 - dod.y0);
        } catch (const KWException&) {
            throw KWException("TXTextureDecal::getNimbrel: _texture->getBoundary failed");
        }
    }
    KWPtr<VxImageTransform> placed(new VxImageTransform());
    placed->setInput(texture.get());
    placed->setMatrix(placement(b));
    NBRef<NBNode> tex = pull.getNimbrelInColorSpace(placed.get(), agent.getRequestedColorSpace());
    if (!tex)
        return NBRef<NBNode>();
    // The wrap continues the texture's own pixels: its rectangle in the
    // agent's pixels, the partly covered pixels at its sides left out.
    const KWMatrix44Tmpl<double> shown =
        (agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>()) * placement(b);
    // The bounds start inverted, so if every corner is skipped below, x0 <= x1 fails and no crop
    // is set.
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const double x : {b.x, b.x + b.width})
        for (const double y : {b.y, b.y + b.height}) {
            // w is the perspective divisor, 1 for an affine matrix. A corner with w near zero
            // would project to infinity, so it is left out.
            const double w = shown[3][0] * x + shown[3][1] * y + shown[3][3];
            if (std::abs(w) < 1e-12)
                continue;
            const double px = (shown[0][0] * x + shown[0][1] * y + shown[0][3]) / w;
            const double py = (shown[1][0] * x + shown[1][1] * y + shown[1][3]) / w;
            x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
        }
    NBRef<NBTextureWrap> wrap = NBMakeRef<NBTextureWrap>(wrapModeFor(wrapMode));
    if (x0 <= x1 && y0 <= y1) {
        // Rounding goes inward: sides at 10.3 and 20.7 give 11 and 20. The 1e-6 slack keeps a side
        // that arithmetic left at 11.0000001 on 11 instead of moving it to 12.
        const NBRect crop = NBRectMake4i(static_cast<int>(std::ceil(x0 - 1e-6)), static_cast<int>(std::ceil(y0 - 1e-6)),
                                         static_cast<int>(std::floor(x1 + 1e-6)),
                                         static_cast<int>(std::floor(y1 + 1e-6)));
        if (!NBRectIsNull(crop))
            wrap->SetCropRect(crop);
    }
    wrap->SetInput(0, tex);
    NBRef<NBNode> cut(new HTextureBlend());
    cut->SetInput(0, in);
    cut->SetInput(1, wrap.get());
    cut->SetParameter(0, 1.0f, 1.0f, 1.0f, 1.0f);
    return cut;
}

uint64_t TXTextureDecal::estimateRenderMemory(std::set<KWHash128>& counted)
{
    return VxImageFilter::estimateRenderMemory(counted) + (texture ? texture->estimateRenderMemory(counted) : 0);
}
