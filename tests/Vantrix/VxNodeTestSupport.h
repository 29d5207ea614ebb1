#pragma once

// Helpers of the generated-node tests: float inputs from pixel arrays,
// renders on the processor and on GL into float pixels, and comparisons.

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBProgramText.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace vxnodetest {

/// An image of w × h float pixels at (x0, y0).
struct Pixels {
    NBRect rect{};
    std::vector<NBVec4f> v;
    const NBVec4f& at(int x, int y) const { return v[static_cast<std::size_t>((y - rect.y0) * rect.Width() + (x - rect.x0))]; }
};

/// Random premultiplied pixels (alpha first, colours at most alpha).
inline Pixels randomPixels(NBRect rect, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    Pixels p;
    p.rect = rect;
    p.v.resize(static_cast<std::size_t>(rect.Width() * rect.Height()));
    for (NBVec4f& q : p.v) {
        q.w = u(rng);
        q.x = u(rng) * q.w;
        q.y = u(rng) * q.w;
        q.z = u(rng) * q.w;
    }
    return p;
}

/// A source node over the pixels (which must outlive the node's renders).
inline NBRef<NBNode> sourceOf(Pixels& p)
{
    NBRef<NBBitmap> b = NBMakeRef<NBBitmap>(p.v.data(), sizeof(NBVec4f) * static_cast<std::size_t>(p.rect.Width()),
                                            p.rect, kNBFormatRGBAFloat);
    NBRef<NBNode> n(new NBBitmapLoader(b.get()));
    return n;
}

inline Pixels renderPixels(NBRenderer* renderer, NBNode* node, NBRect rect)
{
    Pixels p;
    p.rect = rect;
    p.v.resize(static_cast<std::size_t>(rect.Width() * rect.Height()));
    NBRendererOutput out;
    out.node = node;
    out.rect = rect;
    out.format = kNBFormatRGBAFloat;
    out.bitmap = NBMakeRef<NBBitmap>(p.v.data(), sizeof(NBVec4f) * static_cast<std::size_t>(rect.Width()), rect,
                                     kNBFormatRGBAFloat);
    EXPECT_EQ(renderer->RenderNode(out), 0);
    return p;
}

inline Pixels renderPixelsCPU(NBNode* node, NBRect rect)
{
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    return renderPixels(r.get(), node, rect);
}

/// The largest difference of any channel of any pixel.
inline float maxDifference(const Pixels& a, const Pixels& b)
{
    float d = 0.0f;
    for (std::size_t i = 0; i < a.v.size() && i < b.v.size(); ++i)
        d = std::max({d, std::fabs(a.v[i].x - b.v[i].x), std::fabs(a.v[i].y - b.v[i].y),
                      std::fabs(a.v[i].z - b.v[i].z), std::fabs(a.v[i].w - b.v[i].w)});
    return d;
}

inline std::string px(const NBVec4f& v)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.4f, %.4f, %.4f, %.4f)", v.x, v.y, v.z, v.w);
    return buf;
}

/// The node's GLSL text is a whole, checked program text.
inline void expectProgramText(NBNode& node)
{
    NBRef<NBCPURenderer> r = NBMakeRef<NBCPURenderer>();
    const char* text = node.GetProgram(r.get());
    ASSERT_NE(text, nullptr) << node.GetClassName();
    EXPECT_TRUE(NBProgramText::Check(text)) << node.GetClassName();
    EXPECT_EQ(std::string(text).rfind("//GLfs2.0      \n", 0), 0u);
}

} // namespace vxnodetest
