#pragma once

// Helpers of the image-graph tests: random float images with transparent
// edges, CPU renders into float pixels, and pixel comparison.

#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/cpu/NBCPURenderer.h>
#include <nimbrel/nodes/NBBitmapLoader.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <support/PinnedThread.h>

#include <random>
#include <sched.h>
#include <thread>
#include <vector>

namespace nbtest {

using plexatest::onThreadPinnedTo;

/// Float pixels over a rectangle.
struct Image {
    NBRect rect;
    std::vector<NBVec4f> px;

    NBVec4f at(int x, int y) const
    {
        if (x < rect.x0 || x >= rect.x1 || y < rect.y0 || y >= rect.y1)
            return NBVec4f{};
        return px[static_cast<std::size_t>(y - rect.y0) * static_cast<std::size_t>(rect.Width()) + (x - rect.x0)];
    }
    NBVec4f& ref(int x, int y)
    {
        return px[static_cast<std::size_t>(y - rect.y0) * static_cast<std::size_t>(rect.Width()) + (x - rect.x0)];
    }
};

/// Random premultiplied pixels over `rect`, with a transparent border of
/// `edge` pixels inside it.
inline Image randomImage(NBRect rect, unsigned seed, int edge = 2)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    Image img{rect, std::vector<NBVec4f>(static_cast<std::size_t>(NBRectArea(rect)))};
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x) {
            const bool border = x < rect.x0 + edge || x >= rect.x1 - edge || y < rect.y0 + edge || y >= rect.y1 - edge;
            const float a = border ? 0.0f : u(gen);
            img.ref(x, y) = NBVec4f{u(gen) * a, u(gen) * a, u(gen) * a, a};
        }
    return img;
}

/// A source node over a copy of the image (float bitmap).
inline NBRef<NBNode> source(const Image& img)
{
    NBRef<NBBitmap> bm = NBMakeRef<NBBitmap>(img.rect, kNBFormatRGBAFloat);
    bm->WriteTile(img.rect, img.px.data(), img.rect.Width());
    return NBMakeRef<NBBitmapLoader>(bm.get());
}

/// Renders `node` over `rect` on the CPU (float pages); fails the test on a
/// non-zero status.
inline Image render(NBNode* node, NBRect rect, NBRenderer* renderer = nullptr)
{
    NBRef<NBRenderer> own;
    if (!renderer) {
        own = NBMakeRef<NBCPURenderer>();
        own->SetOption(kNBOptionIntermediateFormat, kNBFormatRGBAFloat);
        renderer = own.get();
    }
    NBRendererOutput out;
    out.node = node;
    out.rect = rect;
    out.format = kNBFormatRGBAFloat;
    EXPECT_EQ(renderer->RenderNode(out), 0);
    Image img{rect, std::vector<NBVec4f>(static_cast<std::size_t>(NBRectArea(rect)))};
    if (out.bitmap)
        out.bitmap->ReadTile(rect, img.px.data(), rect.Width());
    return img;
}

/// Largest per-channel difference between the render and expected(x, y).
template <class F>
float maxError(const Image& img, F&& expected)
{
    float worst = 0.0f;
    for (int y = img.rect.y0; y < img.rect.y1; ++y)
        for (int x = img.rect.x0; x < img.rect.x1; ++x) {
            const NBVec4f a = img.at(x, y);
            const NBVec4f e = expected(x, y);
            worst = std::max({worst, std::fabs(a.x - e.x), std::fabs(a.y - e.y), std::fabs(a.z - e.z),
                              std::fabs(a.w - e.w)});
            if (std::isnan(a.x) || std::isnan(a.w))
                return INFINITY;
        }
    return worst;
}

inline float maxError(const Image& a, const Image& b)
{
    return maxError(a, [&](int x, int y) { return b.at(x, y); });
}

} // namespace nbtest
