#pragma once

// Renders an image-graph node into a linear float bitmap for pixel checks.

#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWPixelFormat.h>
#include <nimbrel/core/NBRenderer.h>
#include <pictora/RSNimbrel.h>

#include <gtest/gtest.h>

#include <memory>

namespace txtest {

/// The node over the rectangle in linear Rec. 709 RGBA float, on the
/// processor or on GL; null (with a failure that names what is missing)
/// when there is no renderer or no picture.
inline std::shared_ptr<KWBitmap> renderLinearFloat(NBNode* node, NBRect rect, bool cpu)
{
    NBRef<NBRenderer> renderer = RSNimbrel::Instance().acquireRenderer(cpu);
    EXPECT_TRUE(renderer) << (cpu ? "no processor renderer" : "no GL renderer (EGL surfaceless on llvmpipe)");
    if (!renderer)
        return nullptr;
    std::shared_ptr<KWBitmap> bitmap = RSNimbrel::renderNodeToBitmap(
        renderer.get(), node, rect, KWPixelFormat::kRGBAFloat, KWColorSpaceCache::linearRec709(), 32);
    EXPECT_TRUE(bitmap);
    return bitmap;
}

} // namespace txtest
