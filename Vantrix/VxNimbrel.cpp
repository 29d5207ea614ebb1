#include <Vantrix/VxNimbrel.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBVec.h>
#include <nimbrel/nodes/NBColorConform.h>
#include <nimbrel/nodes/NBXForm.h>
#include <nimbrel/region/NBRect.h>
#include <nimbrel/region/NBTransform.h>

#include <algorithm>

namespace {

// The image-graph description of a colour space the graph can convert; false
// for a space it does not know.
bool vxNimbrelGamma(const KWColorSpaceHandle& space, NBColorGamma& out)
{
    switch (KWColorSpaceCache::identifyColorSpace(space)) {
    case KWColorSpaceCache::kLinearRec709:
        out = NBColorGamma{0, 1, 0};
        return true;
    case KWColorSpaceCache::kSRGB:
        out = NBColorGamma{0, 8, 0};
        return true;
    default:
        return false;
    }
}

} // namespace

namespace VxNimbrel {

KWRect<int> convertNBRect(const NBRect& r)
{
    if (NBRectIsNull(r))
        return KWRect<int>(0, 0, -1, -1);
    const int x0 = std::max(r.x0, -1073741823);
    const int y0 = std::max(r.y0, -1073741823);
    const int x1 = std::min(r.x1, 1073741822);
    const int y1 = std::min(r.y1, 1073741822);
    return KWRect<int>(x0, y0, x1 - x0, y1 - y0);
}

NBRef<NBNode> createTransformNode(const KWMatrix44Tmpl<double>& m, const NBRef<NBNode>& input, bool highQuality,
                                  bool highQualityFilter, const KWVector2<float>& filterSize, bool flag2)
{
    if (m.is2Didentity())
        return input;
    NBRef<NBXForm> node(new NBXForm());
    // The transform is loaded column by column, as GL matrices are.
    double columns[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            columns[4 * c + r] = m[r][c];
    NBTransform t;
    t.LoadMatrixd(columns);
    node->SetTransform(t);
    if (highQuality)
        node->SetPreFilter(1.0f, highQualityFilter ? 1 : 0);
    if (flag2)
        node->SetAnisotropy(8.0f);
    node->SetFilterSize(NBVec2f{filterSize.x, filterSize.y});
    if (input)
        node->SetInput(0, input.get());
    return node;
}

NBRef<NBNode> createColorConformNode(const NBRef<NBNode>& input, const KWColorSpaceHandle& from,
                                     bool fromPremultiplied, const KWColorSpaceHandle& to, bool toPremultiplied)
{
    if (!input)
        return input;
    NBColorGamma a, b;
    const bool same = KWColorSpaceHandle::isSameColorSpace(from, to);
    const bool convertible = !same && vxNimbrelGamma(from, a) && vxNimbrelGamma(to, b);
    if (!convertible && fromPremultiplied == toPremultiplied)
        return input;
    NBRef<NBColorConform> node(new NBColorConform());
    node->SetPremultiplyState(fromPremultiplied, toPremultiplied);
    if (convertible)
        node->SetConversion(a, b);
    node->SetInput(0, input.get());
    return node;
}

} // namespace VxNimbrel
