#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWPtr.h>

#include <nimbrel/core/NBRef.h>

#include <cstdint>
#include <memory>

class KWImage;
class NBNode;
class NBRenderer;
class QVRenderNode;
class QVRenderParams;
class QVScene;
class QVSceneSettings;
class VxGroup;
namespace Rasterine {
class TextureHandle;
}

/// The scene renderer: turns a scene, or one render node of a scene, at the
/// time and under the settings of a render request into one node of the
/// image graph (the frame node), then renders that node into a bitmap or a
/// texture.
///
/// The renderer keeps no state: everything travels in the render params,
/// so one renderer serves any number of threads at once. The only shared
/// state is the process-wide desperation count: how many scenes are too
/// large for normal rendering.
///
/// Abort codes (the `abort` out-values and the render results): 0 success,
/// 1 aborted (by the request's process control, or by an abort of the layer
/// renderer), 2 failed (invalid camera, empty output, renderer exception, out
/// of memory).
class QV_EXPORT GLRenderer {
public:
    /// Abort codes.
    static constexpr std::int64_t kSucceeded = 0;
    static constexpr std::int64_t kAborted = 1;
    static constexpr std::int64_t kFailed = 2;

    /// The named extra parameter that frames a single render node by the
    /// params' render bounds.
    static const char* const kUseROIParameter;

    /// A 3D world whose render memory estimate exceeds this many bytes
    /// (750 MiB) puts its scene into desperation mode.
    static constexpr std::uint64_t kDesperationMemoryLimit = 786432000ull;

    /// The size the renderer was made for: kept, not used by the renders,
    /// which take their size from their params. Makes sure the edge
    /// anti-aliasing program is registered with the shader manager.
    GLRenderer(int width = 0, int height = 0);
    ~GLRenderer();
    GLRenderer(const GLRenderer&) = delete;
    GLRenderer& operator=(const GLRenderer&) = delete;

    // ---- rendering into an image ----
    /// Renders the scene at the params' time; the image goes into the params'
    /// rendered image. Answers the abort code.
    std::int64_t render(QVScene* scene, QVRenderParams& params);
    /// renderSingleDocumentObjectWithNimbrel.
    std::int64_t render(QVRenderNode* node, QVRenderParams& params);
    /// Renders one render node (a scene is rendered as a scene); the image
    /// goes into the params' rendered image. Answers the abort code.
    std::int64_t renderSingleDocumentObjectWithNimbrel(QVRenderNode* node, QVRenderParams& params);

    // ---- building frame nodes ----
    /// The scene's frame node: with motion blur when the params ask for it,
    /// otherwise including fields. Null when aborted or failed.
    NBRef<NBNode> getFrameNode(QVScene* scene, QVRenderParams& params, NBRenderer* renderer,
                               std::int64_t* abort);
    /// The frame node of one render node, rendered through a camera of its
    /// own (or the footage's own graph for footage rendered to a bitmap).
    NBRef<NBNode> getFrameNode(QVRenderNode* node, QVRenderParams& params, NBRenderer* renderer,
                               std::int64_t* abort);
    /// Equal-weight blend of the motion-blur samples, conformed from the
    /// working colour space back to the output colour space. The params'
    /// time is changed while it runs and always put back.
    NBRef<NBNode> getFrameNodeWithMotionBlur(QVScene* scene, QVRenderParams& params, NBRenderer* renderer,
                                             std::int64_t* abort);
    /// One frame, or two fields combined, or one field rendered as a frame,
    /// by the params' field rendering mode.
    NBRef<NBNode> getFrameNodeIncludingFields(QVScene* scene, QVRenderParams& params, NBRenderer* renderer,
                                              std::int64_t* abort);
    /// The scene's world at the params' time, built and turned into a node
    /// with the given vertical scale and offset (fields).
    NBRef<NBNode> getFrameNodeForSingleTime(QVScene* scene, QVRenderParams& params, NBRenderer* renderer,
                                            double scaleY, double offsetY, std::int64_t* abort);
    /// A 3D world rendered through the params' camera as an image-graph node
    /// in the params' output colour space (also returned through
    /// outColorSpace). scene may be null (no desperation bookkeeping).
    /// @throws KWNullPointerException when the params have no camera.
    NBRef<NBNode> getSceneNbNodeFromVxWorld(QVScene* scene, const QVSceneSettings& settings,
                                            QVRenderParams& params, const KWPtr<VxGroup>& world,
                                            NBRenderer* renderer, double scaleY, double offsetY,
                                            KWColorSpaceHandle* outColorSpace, std::int64_t* abort);

    // ---- images ----
    /// Renders node over the params' region of interest into a bitmap or a
    /// texture image, as the params' image attributes ask. Null on failure.
    std::shared_ptr<KWImage> renderImageFromNode(const NBRef<NBNode>& node, QVRenderParams& params,
                                                 NBRenderer* renderer);
    /// The texture in the pixel format the params ask for (itself when it
    /// has it already); the calling thread's context must be current.
    Rasterine::TextureHandle convertTextureFormat(const Rasterine::TextureHandle& texture,
                                                  QVRenderParams& params);
    /// Puts the params' rendered bitmap into the RAM cache under the params'
    /// cache key.
    void cacheBitmap(QVScene* scene, QVRenderParams& params);
    /// True when the largest texture of the calling thread's virtual screen
    /// at that depth is at least width wide and height high.
    bool canRenderThisSize(int width, int height, int bitsPerChannel) const;

    // ---- desperation mode (process-wide) ----
    static bool inDesperationMode();
    /// Marks the scene desperate; the first desperate scene of the process
    /// empties the texture pool and cache and makes every open scene reload
    /// its graphics resources. Counts only a real change of the scene's flag.
    static void enterDesperationMode(QVScene* scene);
    /// Clears the scene's mark; counts only a real change of its flag.
    static void leaveDesperationMode(QVScene* scene);
    /// The number of desperate scenes.
    static std::uint32_t getDesperationCount();
    /// Applies the memory check of one world render to the scene: enters
    /// desperation mode above the limit, leaves it otherwise. True when the
    /// estimate is above the limit.
    static bool checkRenderMemory(QVScene* scene, std::uint64_t estimatedBytes);

    int getWidth() const { return _width; }
    int getHeight() const { return _height; }

private:
    int _width = 0;
    int _height = 0;
};
