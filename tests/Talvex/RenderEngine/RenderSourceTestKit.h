#pragma once

// Render sources under test: a scene to render in, render parameters of a
// frame, a world of one geode showing a source seen through a frame camera,
// rendered on the processor or with GL, and the golden images of
// tests/data/Talvex/RenderEngine (compared as support/GoldenImage.h says).
// Test-only.

#include "../CompositorObject/ElementTestSupport.h"
#include "support/GoldenImage.h"

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxSimpleCamera.h>

#include <imageio/KWImageIO.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWURL.h>

#include <nimbrel/core/NBRenderer.h>
#include <pictora/RSNimbrel.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

namespace rendersourcetest {

using Matrix = KWMatrix44Tmpl<double>;

inline KWColorSpaceHandle linearSpace() { return KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709); }
inline KWColorSpaceHandle sRGB() { return KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB); }

/// A frame camera whose film plane z = 0 shows a width x height frame centred
/// on the origin.
inline KWPtr<VxCamera> frameCamera(int width, int height)
{
    KWPtr<VxSimpleCamera> camera(new VxSimpleCamera());
    camera->setCameraModel(kCameraModelFrame);
    camera->setAngleOfView(90);
    camera->setFilmback(KWVector2<double>(width, height));
    return KWPtr<VxCamera>(camera);
}

/// The golden image `name` in tests/data/Talvex/RenderEngine.
inline std::string renderEnginePath(const std::string& name)
{
    return std::string(PLEXA_TEST_DATA_DIR "/Talvex/RenderEngine/").append(name);
}

inline void expectGolden(const std::shared_ptr<KWBitmap>& got, const std::string& name, const std::string& what)
{
    plexa::test::expectGoldenImage(got, renderEnginePath(name), what);
}

inline std::array<int, 4> pixelAt(const KWBitmap& bitmap, int x, int y)
{
    const auto* p = static_cast<const unsigned char*>(bitmap.getData()) + y * bitmap.getBytesPerRow() + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

class RenderSourceFixture : public elementtest::ElementFixture {
protected:
    /// A frame of width x height at 8 bits over the background sRGB (0.2,
    /// 0.4, 0.6), working in linear light and output in sRGB, seen through
    /// a frame camera of that size.
    QVRenderParams frameParams(bool cpu, int width, int height)
    {
        QVSceneSettings& settings = scene().getSettings();
        settings.width = width;
        settings.height = height;
        QVRenderParams params;
        params.setWidth(width);
        params.setHeight(height);
        params.setDepth(8);
        params.setNumChannels(4);
        params.setImageType(KWImageAttributes::kImageTypeBitmap);
        params.setImagePixelFormat(KWPixelFormat::kRGBA8);
        params.setWorkingColorSpace(linearSpace());
        params.setOutputColorSpace(sRGB());
        params.setBackgroundMode(1);
        params.setBackgroundColor(KWColor(0.2f, 0.4f, 0.6f, sRGB()));
        VxRenderingTechnology technology = params.getRenderingTechnology();
        technology.setIsCPU(cpu);
        params.setRenderingTechnology(technology);
        params.setCamera(frameCamera(width, height));
        params.clearHashes();
        return params;
    }

    /// The scene's frame at time 0 as frameParams sets it up, without a
    /// camera of its own and without the 3D grid, rendered through the
    /// application's renderer (on the CPU or GL path) as a bitmap.
    std::shared_ptr<KWBitmap> renderSceneFrame(bool cpu, int width, int height)
    {
        QVRenderParams params = frameParams(cpu, width, height);
        params.setCamera(KWPtr<VxCamera>());
        params.setDisplay3DGrid(false);
        params.state.time = kCMTimeZero;
        GLRenderer renderer;
        EXPECT_EQ(renderer.render(&scene(), params), 0);
        std::shared_ptr<KWImage> image = params.getRenderedImage();
        return image ? image->toBitmap() : nullptr;
    }

    /// A world of one geode showing source, placed by transform.
    static KWPtr<VxGroup> worldOf(const KWPtr<VxImageSource>& source, const Matrix& transform = Matrix())
    {
        KWPtr<VxGeode> geode(new VxGeode(source));
        geode->transform = transform;
        KWPtr<VxGroup> world(new VxGroup());
        world->addChild(KWPtr<VxSceneObject>(geode));
        return world;
    }

    /// The world rendered into the params' bitmap through the scene
    /// renderer's 3D world stage and image output.
    std::shared_ptr<KWBitmap> renderWorld(QVRenderParams& params, const KWPtr<VxGroup>& world)
    {
        GLRenderer renderer;
        NBRef<NBRenderer> nb = RSNimbrel::Instance().acquireRenderer(params.getRenderingTechnology());
        EXPECT_TRUE(nb) << "no image-graph renderer";
        if (!nb)
            return nullptr;
        std::int64_t abort = -1;
        KWColorSpaceHandle out;
        NBRef<NBNode> node = renderer.getSceneNbNodeFromVxWorld(&scene(), scene().getSettings(), params, world,
                                                                nb.get(), 1.0, 0.0, &out, &abort);
        EXPECT_EQ(abort, GLRenderer::kSucceeded);
        std::shared_ptr<KWImage> image = renderer.renderImageFromNode(node, params, nb.get());
        return image ? image->toBitmap() : nullptr;
    }

    /// Fails (never skips) when no GL renderer can be made.
    static void requireGL()
    {
        ASSERT_TRUE(RSNimbrel::Instance().acquireRenderer(false))
            << "no GL renderer: an OpenGL context (Mesa llvmpipe through EGL) is needed";
    }
};

} // namespace rendersourcetest
