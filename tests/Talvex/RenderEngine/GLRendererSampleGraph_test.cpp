// The scene renderer on GL over a sample project: every page of the frame's
// graph, its drawing nodes included, is drawn on GL (none goes through a
// node's tile path).

#include "../CompositorObject/ElementTestSupport.h"

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/GLRenderer.h>
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWImage.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWURL.h>

#include <nimbrel/core/NBLogger.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <pictora/RSNimbrel.h>

#include <gtest/gtest.h>

#include <string>

namespace glrenderersamplegraph_test {

// Opens a sample project, renders its scene at time zero with GL, and then asks the GL renderer
// how many pages it drew and how many of them went through a node's tile path. The log sink and
// the statistics belong to the renderer acquired here, so the test relies on GLRenderer drawing
// with that same shared object.
class GLRendererSampleGraphTest : public elementtest::ElementFixture {};

TEST_F(GLRendererSampleGraphTest, TheEquirectSampleDrawsNoPageThroughTheTilePath)
{
    // The reference in shared keeps the renderer alive; gl is a plain pointer into it and must not
    // outlive it.
    NBRef<NBRenderer> shared = RSNimbrel::Instance().acquireRenderer(false);
    auto* gl = dynamic_cast<NBGLRenderer*>(shared.get());
    ASSERT_NE(gl, nullptr) << "no GL renderer: an OpenGL context (Mesa llvmpipe through EGL) is needed";

    QVDocument sample(false);
    const std::string file = std::string(PLEXA_TEST_DATA_DIR "/../../samples/render/equirect.plxn");
    ASSERT_TRUE(sample.open(KWURL(KWString(file)))) << file;
    QVScene* scene = sample.getScene();
    ASSERT_NE(scene, nullptr);
    VxRenderingTechnology technology;
    technology.setIsCPU(false);
    QVRenderParams params;
    QVFillExportRenderParams(sample, kCMTimeZero, -1, false, 1.0f, 1.0f, 2, KWColorSpaceCache::sRGB(),
                             scene->getWorkingColorSpace(), KWImageAttributes::kImageTypeBitmap, technology, 0, params);
    // The renderer's page log names what took the tile path.
    std::string pages;
    gl->GetLogger().setLevel("graph", 1);
    gl->GetLogger().setSink([&](const std::string& line) {
        if (line.find("(tile path)") != std::string::npos)
            pages += line;
    });
    GLRenderer renderer;
    const std::int64_t code = renderer.render(scene, params);
    // The sink holds a reference to the local string pages. It is taken off before the first check
    // that can return early, or the shared renderer would go on writing to a dead string in later
    // tests.
    gl->GetLogger().setLevel("graph", 0);
    gl->GetLogger().setSink({});
    ASSERT_EQ(code, GLRenderer::kSucceeded);
    ASSERT_TRUE(params.getRenderedImage());

    const NBGLRenderer::Stats stats = gl->GetLastStats();
    // Guards the next check: a frame that drew nothing would also report zero tile-path pages.
    EXPECT_GT(stats.pages, 10) << "the frame's graph";
    EXPECT_EQ(stats.tilePathPages, 0) << "pages drawn through a node's tile path:\n" << pages;
}

} // namespace glrenderersamplegraph_test
