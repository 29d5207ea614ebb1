#include <Talvex/RenderEngine/GLRenderer.h>

#include <kernwell/KWImage.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRenderer.h>

#include <rasterine/TextureHandle.h>

#include <atomic>

namespace {

std::atomic<std::uint32_t> g_desperationCount{0};

} // namespace

const char* const GLRenderer::kUseROIParameter = "GLRenderer::useROIParameter";

GLRenderer::GLRenderer(int, int) {}

GLRenderer::~GLRenderer() = default;

std::int64_t GLRenderer::render(QVScene*, QVRenderParams&) { return kFailed; }

std::int64_t GLRenderer::render(QVRenderNode* node, QVRenderParams& params)
{
    return renderSingleDocumentObjectWithNimbrel(node, params);
}

std::int64_t GLRenderer::renderSingleDocumentObjectWithNimbrel(QVRenderNode*, QVRenderParams&) { return kFailed; }

NBRef<NBNode> GLRenderer::getFrameNode(QVScene*, QVRenderParams&, NBRenderer*, std::int64_t* abort)
{
    if (abort)
        *abort = kFailed;
    return {};
}

NBRef<NBNode> GLRenderer::getFrameNode(QVRenderNode*, QVRenderParams&, NBRenderer*, std::int64_t* abort)
{
    if (abort)
        *abort = kFailed;
    return {};
}

NBRef<NBNode> GLRenderer::getFrameNodeWithMotionBlur(QVScene*, QVRenderParams&, NBRenderer*, std::int64_t* abort)
{
    if (abort)
        *abort = kFailed;
    return {};
}

NBRef<NBNode> GLRenderer::getFrameNodeIncludingFields(QVScene*, QVRenderParams&, NBRenderer*, std::int64_t* abort)
{
    if (abort)
        *abort = kFailed;
    return {};
}

NBRef<NBNode> GLRenderer::getFrameNodeForSingleTime(QVScene*, QVRenderParams&, NBRenderer*, double, double,
                                                    std::int64_t* abort)
{
    if (abort)
        *abort = kFailed;
    return {};
}

NBRef<NBNode> GLRenderer::getSceneNbNodeFromVxWorld(QVScene*, const QVSceneSettings&, QVRenderParams&,
                                                    const KWPtr<VxGroup>&, NBRenderer*, double, double,
                                                    KWColorSpaceHandle*, std::int64_t* abort)
{
    if (abort)
        *abort = kFailed;
    return {};
}

std::shared_ptr<KWImage> GLRenderer::renderImageFromNode(const NBRef<NBNode>&, QVRenderParams&, NBRenderer*)
{
    return {};
}

Rasterine::TextureHandle GLRenderer::convertTextureFormat(const Rasterine::TextureHandle& texture, QVRenderParams&)
{
    return texture;
}

void GLRenderer::cacheBitmap(QVScene*, QVRenderParams&) {}

bool GLRenderer::canRenderThisSize(int, int, int) const { return false; }

bool GLRenderer::inDesperationMode() { return g_desperationCount.load() != 0; }

void GLRenderer::enterDesperationMode(QVScene*) {}

void GLRenderer::leaveDesperationMode(QVScene*) {}

std::uint32_t GLRenderer::getDesperationCount() { return g_desperationCount.load(); }

bool GLRenderer::checkRenderMemory(QVScene*, std::uint64_t estimatedBytes)
{
    return estimatedBytes > kDesperationMemoryLimit;
}
