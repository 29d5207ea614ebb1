#include <Vantrix/VxEdgeTexture.h>

#include <Vantrix/NodePrograms/VxNodePrograms.h>

#include <kernwell/KWException.h>
#include <nimbrel/core/NBGeneratedNode.h>
#include <nimbrel/core/NBTile.h>

#include <algorithm>
#include <array>
#include <mutex>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

/// The 2-D falloff texture: texel (s, t) = profile[s] × profile[t]. On GL
/// its program reads the profile from its parameters (64 samples).
class VxEdgeTextureNode : public NBGeneratedNode {
public:
    static constexpr int kSlots = 16;

    explicit VxEdgeTextureNode(NBRef<NBArray<float>> profile)
        : NBGeneratedNode(0, kSlots, 0, 0, 0), _profile(std::move(profile))
    {
        const std::size_t n = _profile->GetCount();
        for (int i = 0; i < kSlots; ++i) {
            float v[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k)
                if (std::size_t(4 * i + k) < n)
                    v[k] = (*_profile)[std::size_t(4 * i + k)];
            InitProgramSlot(i, v[0], v[1], v[2], v[3]);
        }
    }

    const char* GetGLSLText() const override
    {
        static const char* const text = vxNodeProgramGLSL("VxEdgeTexture");
        return _profile->GetCount() == std::size_t(4 * kSlots) ? text : nullptr;
    }
    int RenderTile(NBTile* tile) override
    {
        const NBRect r = tile->rect;
        const int n = static_cast<int>(_profile->GetCount());
        for (int y = r.y0; y < r.y1; ++y) {
            NBVec4f* out = tile->OutputRow(y);
            for (int x = r.x0; x < r.x1; ++x) {
                float v = 0.0f;
                if (x >= 0 && y >= 0 && x < n && y < n)
                    v = std::clamp((*_profile)[std::size_t(x)] * (*_profile)[std::size_t(y)], 0.0f, 1.0f);
                out[x - r.x0] = NBVec4f{v, v, v, v};
            }
        }
        return 0;
    }
    NBRect GetDOD(NBRenderer*, int input, NBRect) override
    {
        const int n = static_cast<int>(_profile->GetCount());
        return input == 0 ? NBRectMake4i(0, 0, n, n) : NBRectNull();
    }
    NBRect GetROI(NBRenderer*, int, NBRect) override { return NBRectNull(); }
    const char* GetClassName() const override { return "VxEdgeTexture"; }

private:
    NBRef<NBArray<float>> _profile;
};

} // namespace

NBRef<NBNode> VxEdgeTexture::getNimbrelNode(NBRenderer*, int kernel)
{
    static std::mutex lock;
    static std::array<NBRef<NBNode>, smoothStep + 1> nodes;
    if (kernel < 0 || kernel > smoothStep)
        throw KWIllegalArgumentException("unknown edge kernel");
    std::lock_guard<std::mutex> hold(lock);
    NBRef<NBNode>& node = nodes[static_cast<std::size_t>(kernel)];
    if (!node)
        node = NBRef<NBNode>(new VxEdgeTextureNode(createArray(0, kernel)));
    return node;
}

double VxEdgeTexture::eval(double d, double r, int kernel)
{
    if (d <= 0.0)
        return 1.0;
    if (d >= r)
        return 0.0;
    const double pi = std::numbers::pi;
    switch (kernel) {
    case linear:
        return d < 0.5 ? 1.0 : (d > 1.5 ? 0.0 : 1.5 - d);
    case gaussian: {
        const double c = std::exp(-1.5 * r * r);
        return (std::exp(-1.5 * d * d) - c) / (1.0 - c);
    }
    case sine:
        return d >= 2.0 ? 0.0 : (std::cos(d * pi / 2.0) + 1.0) / 2.0;
    case erfc_filter: {
        const double h = r / 2.0, c = std::erfc(1.5 * h), y = d - h;
        if (y <= -h)
            return 1.0;
        if (y >= h)
            return 0.0;
        return (std::erfc(1.5 * y) - c) / (2.0 * (1.0 - c));
    }
    case inverseSine:
        return d >= 2.0 ? 0.0 : std::sin(d * -0.96875 * pi * 0.25) + 1.0;
    case inverseSineMirrored: {
        if (d >= 2.0)
            return 0.0;
        const double g = static_cast<float>(2.0 - d);
        return std::sin(g * 0.96875 * pi * 0.25);
    }
    case smoothStep: {
        const double t = (2.0 - d) / 2.0, a = std::pow(t, 1.5), b = std::pow(1.0 - t, 1.5);
        return (1.0 - t / 2.0) * (a - t) + t + (0.5 + t / 2.0) * (1.0 - b - t);
    }
    default:
        throw KWIllegalArgumentException("unknown edge kernel");
    }
}

NBRef<NBArray<float>> VxEdgeTexture::createArray(int n, int kernel)
{
    if (n == 0)
        n = getDefaultResolution();
    if (n <= 3)
        throw KWIllegalArgumentException("edge profile needs more than 3 samples");
    std::vector<float> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = static_cast<float>(eval((n - 2 - i) * 2.0 / (n - 3), 2.0, kernel));
    return NBMakeRef<NBArray<float>>(std::move(v));
}
