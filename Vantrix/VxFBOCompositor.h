#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWPtr.h>

#include <rasterine/Framebuffer.h>
#include <rasterine/TextureHandle.h>

#include <memory>

namespace Rasterine {
class GL;
}

/// Merges batches of GL drawing into one premultiplied image with per-pixel
/// depth, so that batches overlapping in depth may be drawn in any order:
/// each batch goes into a framebuffer of its own and is then composited
/// over (or under) what was accumulated, keeping the nearer fragment in
/// front. Made with the output framebuffer bound and the viewport set; used
/// on the thread of the current GL context.
class VX_EXPORT VxFBOCompositor {
public:
    /// The fragment program that composites a batch with the accumulation.
    class VX_EXPORT CompShader : public Tintwork::ProgramBase {
    public:
        CompShader();
    };
    /// The fragment program that copies colour and depth.
    class VX_EXPORT CopyShader : public Tintwork::ProgramBase {
    public:
        CopyShader();
    };

    /// `samples` 0 draws batches without multisampling; a count above the
    /// context's GL_MAX_SAMPLES is lowered to it.
    explicit VxFBOCompositor(int samples);
    ~VxFBOCompositor();
    VxFBOCompositor(const VxFBOCompositor&) = delete;
    VxFBOCompositor& operator=(const VxFBOCompositor&) = delete;

    void init();
    /// Binds and clears the batch framebuffer; the caller then draws.
    void beginDrawToFBO();
    /// Composites the batch with the accumulation.
    void endDrawToFBO();
    /// Copies the accumulation into the framebuffer bound at construction.
    void renderResults();
    void fini() {}

    int sampleCount() const { return _samples; }
    int width() const { return _width; }
    int height() const { return _height; }
    /// Whether the batch is drawn into multisampled renderbuffers.
    bool multisampled() const { return static_cast<bool>(_msColor); }

    static void setupShaders();
    static CompShader& blendShader();
    static CopyShader& copyShader();

private:
    // The two programs every compositor shares, made once by setupShaders
    // and never torn down (their GL objects die with the contexts).
    static CompShader* _shaderBlend;
    static CopyShader* _shaderCopy;

    static Rasterine::TextureHandle initColorTex(Rasterine::GL& gl, int width, int height);
    static Rasterine::TextureHandle initDepthTex(Rasterine::GL& gl, int width, int height);
    static void blendTextureOver(const Rasterine::TextureHandle& color, const Rasterine::TextureHandle& depth,
                                 const Rasterine::TextureHandle& currentColor,
                                 const Rasterine::TextureHandle& currentDepth, unsigned unused,
                                 Tintwork::ProgramBase& program);
    static void copyTexture(const Rasterine::TextureHandle& color, const Rasterine::TextureHandle& depth,
                            Tintwork::ProgramBase& program);
    void bindAndClear(const Rasterine::Framebuffer& framebuffer);

    int _samples;
    int _width = 0;
    int _height = 0;
    int _previousFramebuffer = 0;
    Rasterine::TextureHandle _batchColor;
    Rasterine::TextureHandle _batchDepth;
    std::unique_ptr<Rasterine::Framebuffer> _batch;
    std::unique_ptr<Rasterine::RenderbufferHandle> _msColor;
    std::unique_ptr<Rasterine::RenderbufferHandle> _msDepth;
    std::unique_ptr<Rasterine::Framebuffer> _resolve;
    Rasterine::TextureHandle _scratchColor;
    Rasterine::TextureHandle _scratchDepth;
    std::unique_ptr<Rasterine::Framebuffer> _scratch;
    Rasterine::TextureHandle _accumColor;
    Rasterine::TextureHandle _accumDepth;
    std::unique_ptr<Rasterine::Framebuffer> _accum;
};
