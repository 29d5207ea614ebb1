/*
 * Draws batches into a framebuffer of their own and merges each, pixel by pixel by depth, with
 * those before it. endDrawToFBO blends batch and accumulation into the scratch textures, then
 * copies these back to the accumulation, since a pass must not sample the textures it writes.
 * renderResults copies the scratch textures to the framebuffer that was bound when init ran. Each
 * batch needs beginDrawToFBO, the drawing, then endDrawToFBO, and renderResults comes after the
 * last, with the same GL context current throughout.
 */
#include <Vantrix/VxFBOCompositor.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <string>

namespace GLe = Rasterine::GLenums;

namespace {

constexpr unsigned kFboTexture2D = Rasterine::GLenums::kTexture2D;
constexpr int kFboRGBA16F = Rasterine::GLenums::kRGBA16F;
constexpr int kFboDepth32 = 0x81A7;
constexpr unsigned kFboFramebuffer = Rasterine::GLenums::kFramebuffer;
constexpr unsigned kFboReadFramebuffer = Rasterine::GLenums::kReadFramebuffer;
constexpr unsigned kFboDrawFramebuffer = Rasterine::GLenums::kDrawFramebuffer;
constexpr unsigned kFboColorAttachment0 = Rasterine::GLenums::kColorAttachment0;
constexpr unsigned kFboDepthAttachment = Rasterine::GLenums::kDepthAttachment;
constexpr unsigned kFboScissorTest = Rasterine::GLenums::kScissorTest;
constexpr unsigned kFboCullFace = Rasterine::GLenums::kCullFace;
constexpr unsigned kFboTexture0 = Rasterine::GLenums::kTexture0;

/// The program text: each line indented and padded with spaces to `width`,
/// blank lines all spaces, ending with a line of eight spaces.
std::string fboProgramText(std::initializer_list<std::pair<int, const char*>> lines, std::size_t width)
{
    std::string text;
    for (const auto& [indent, line] : lines) {
        std::string l = std::string(static_cast<std::size_t>(indent), ' ') + line;
        // A line already as long as width goes in whole. At width 72, a brace indented by 8 gets
        // 63 spaces after it.
        if (l.size() < width)
            l.append(width - l.size(), ' ');
        text += l + "\n";
    }
    return text + std::string(8, ' ');
}

void fboSetSources(Tintwork::ProgramBase& program, const char* samplers, const std::string& body)
{
    // The samplers are declared from the program's sampler list, not by its text.
    program.fragmentShader.setSource(VxString(samplers), 0);
    program.fragmentShader.setSource(VxString(body.c_str()), 1);
    program.hasFragmentShader = true;
}

// With identity matrices the strip fills the viewport, and texture (0, 0) is at the bottom left.
// When the viewport has the textures' size each fragment reads the centre of its own texel: at
// width 4 the first one reads at 0.125.
void fboDrawFullScreen(Rasterine::GL& gl)
{
    gl.begin(GLe::kTriangleStrip);
    gl.texCoord2f(0, 1);
    gl.vertex2f(-1, 1);
    gl.texCoord2f(0, 0);
    gl.vertex2f(-1, -1);
    gl.texCoord2f(1, 1);
    gl.vertex2f(1, 1);
    gl.texCoord2f(1, 0);
    gl.vertex2f(1, -1);
    gl.end();
}

// Draws into whatever framebuffer and viewport are set, so the caller binds them first. Depth
// state is put back afterwards; the three matrices stay identity with modelview current, and face
// culling ends up on whatever it was before.
void fboPass(Tintwork::ProgramBase& program, std::initializer_list<std::pair<const char*, const Rasterine::TextureHandle*>> units)
{
    Rasterine::GL gl;
    for (unsigned mode : {0x1702u /* GL_TEXTURE */, 0x1701u /* GL_PROJECTION */, 0x1700u /* GL_MODELVIEW */}) {
        gl.matrixMode(mode);
        gl.loadIdentity();
    }
    gl.disable(kFboCullFace);
    // The passes write gl_FragDepth: GL stores it only with the depth test
    // on, so it is on (passing every fragment) whatever the caller left.
    const bool depthTest = gl.isEnabled(0x0B71) != 0; // GL_DEPTH_TEST
    int depthFunc = 0x0201;                           // GL_LESS
    gl.getIntegerv(GLe::kDepthFunc, &depthFunc);
    int depthWrites = 1;
    gl.getIntegerv(GLe::kDepthWritemask, &depthWrites);
    gl.enable(GLe::kDepthTest);
    gl.depthFunc(GLe::kAlways);
    gl.depthMask(1);
    // Uniforms go to the program in use, so this must come before the loop.
    program.use();
    int unit = 0;
    // A texture's place in the list is its unit: in the blend pass colorTex reads unit 0 and
    // currentDepthTex unit 3.
    for (const auto& [name, texture] : units) {
        gl.uniform1i(program.getUniformLocation(name), unit);
        gl.activeTexture(kFboTexture0 + static_cast<unsigned>(unit));
        gl.bindTexture(kFboTexture2D, texture->getName());
        ++unit;
    }
    fboDrawFullScreen(gl);
    gl.enable(kFboCullFace);
    // No unit may keep a texture that a later pass renders into, as happens to the accumulation
    // right after the blend. Counting down also passes through the units in use without a second
    // list.
    for (int u = unit - 1; u >= 0; --u) {
        gl.activeTexture(kFboTexture0 + static_cast<unsigned>(u));
        gl.bindTexture(kFboTexture2D, 0);
    }
    gl.activeTexture(kFboTexture0);
    gl.depthMask(depthWrites ? 1 : 0);
    gl.depthFunc(static_cast<unsigned>(depthFunc));
    if (!depthTest)
        gl.disable(GLe::kDepthTest);
    program.unuse();
    gl.useProgram(0);
}

} // namespace

// The fragment with the smaller depth goes in front; on equal depths the accumulated one does.
// Incoming (0.5, 0, 0, 0.5) at depth 0.3 over current (0, 0, 1, 1) at 0.6 gives (0.5, 0, 0.5, 1)
// at 0.3. A pixel the batch left cleared is transparent black, which adds nothing in front or
// behind, so the accumulated colour stays.
VxFBOCompositor::CompShader::CompShader()
{
    fboSetSources(*this, "uniform sampler2D colorTex, depthTex, currentColorTex, currentDepthTex;\n",
               fboProgramText({{8, "void main()"},
                            {8, "{"},
                            {12, "/* incoming color and depth (premult) */"},
                            {12, "vec4 color  = texture2D(colorTex, gl_TexCoord[0].xy);"},
                            {12, "float depth = texture2D(depthTex, gl_TexCoord[0].xy).r;"},
                            {8, ""},
                            {12, "/* current color and depth (premult) */"},
                            {12, "vec4 currentColor  = texture2D(currentColorTex, gl_TexCoord[0].xy);"},
                            {12, "float currentDepth = texture2D(currentDepthTex, gl_TexCoord[0].xy).r;"},
                            {8, ""},
                            {12, "/* blend */"},
                            {12, "vec4 finalColor;"},
                            {12, "float finalDepth;"},
                            {12, "vec4 s; /* source */"},
                            {12, "vec4 b; /* background */"},
                            {12, "if (depth < currentDepth)"},
                            {12, "{"},
                            {16, "s = color;"},
                            {16, "b = currentColor;"},
                            {16, "finalDepth = depth;"},
                            {12, "}"},
                            {12, "else"},
                            {12, "{"},
                            {16, "s = currentColor;"},
                            {16, "b = color;"},
                            {16, "finalDepth = currentDepth;"},
                            {12, "}"},
                            {8, ""},
                            {12, "/* premult over operator */"},
                            {12, "finalColor.rgb = s.rgb + b.rgb * (1. - s.a);"},
                            {12, "finalColor.a = s.a + b.a * (1. - s.a);"},
                            {8, ""},
                            {12, "/* output results */"},
                            {12, "gl_FragColor = finalColor;"},
                            {12, "gl_FragDepth = finalDepth;"},
                            {8, "}"}},
                           88));
}

// Writes the stored depth as the fragment's own, in place of the depth of the flat quad.
VxFBOCompositor::CopyShader::CopyShader()
{
    fboSetSources(*this, "uniform sampler2D colorTex, depthTex;\n",
               fboProgramText({{8, "void main()"},
                            {8, "{"},
                            {12, "gl_FragColor = texture2D(colorTex, gl_TexCoord[0].xy);"},
                            {12, "gl_FragDepth = texture2D(depthTex, gl_TexCoord[0].xy).r;"},
                            {8, "}"}},
                           72));
}

VxFBOCompositor::CompShader* VxFBOCompositor::_shaderBlend = nullptr;
VxFBOCompositor::CopyShader* VxFBOCompositor::_shaderCopy = nullptr;

void VxFBOCompositor::setupShaders()
{
    // Threads arriving together wait until both programs exist, so the accessors can dereference
    // the pointers right after this call.
    static std::once_flag once;
    std::call_once(once, [] {
        _shaderBlend = new CompShader();
        _shaderCopy = new CopyShader();
    });
}

VxFBOCompositor::CompShader& VxFBOCompositor::blendShader()
{
    setupShaders();
    return *_shaderBlend;
}

VxFBOCompositor::CopyShader& VxFBOCompositor::copyShader()
{
    setupShaders();
    return *_shaderCopy;
}

// A negative count becomes 0. init takes the size from the viewport of this moment, and later
// viewport changes are not followed.
VxFBOCompositor::VxFBOCompositor(int samples) : _samples(std::max(samples, 0)) { init(); }

VxFBOCompositor::~VxFBOCompositor() = default;

// Nearest filtering returns single texels unmixed, and a minifying filter without mipmaps needs
// just the base level.
Rasterine::TextureHandle VxFBOCompositor::initColorTex(Rasterine::GL& gl, int width, int height)
{
    Rasterine::TextureHandle t = Rasterine::TextureHandle::create(gl, {kFboTexture2D, width, height, kFboRGBA16F});
    gl.bindTexture(kFboTexture2D, t.getName());
    gl.texParameteri(kFboTexture2D, GLe::kTextureMinFilter, GLe::kNearest); // nearest
    gl.texParameteri(kFboTexture2D, GLe::kTextureMagFilter, GLe::kNearest);
    gl.texParameteri(kFboTexture2D, GLe::kTextureWrapS, GLe::kClampToEdge); // clamp to edge
    gl.texParameteri(kFboTexture2D, GLe::kTextureWrapT, GLe::kClampToEdge);
    gl.bindTexture(kFboTexture2D, 0);
    return t;
}

// Nearest matters here too: a mix of two depths across an edge would belong to neither surface.
Rasterine::TextureHandle VxFBOCompositor::initDepthTex(Rasterine::GL& gl, int width, int height)
{
    Rasterine::TextureHandle t = Rasterine::TextureHandle::create(gl, {kFboTexture2D, width, height, kFboDepth32});
    gl.bindTexture(kFboTexture2D, t.getName());
    gl.texParameteri(kFboTexture2D, GLe::kTextureMinFilter, GLe::kNearest);
    gl.texParameteri(kFboTexture2D, GLe::kTextureMagFilter, GLe::kNearest);
    gl.texParameteri(kFboTexture2D, GLe::kTextureWrapS, GLe::kClampToEdge);
    gl.texParameteri(kFboTexture2D, GLe::kTextureWrapT, GLe::kClampToEdge);
    gl.bindTexture(kFboTexture2D, 0);
    return t;
}

// Leaves the framebuffer bound for the drawing that follows. The depth is cleared to the context's
// clear depth, which is 1, the farthest, unless changed. A scissor test left on limits the clear.
void VxFBOCompositor::bindAndClear(const Rasterine::Framebuffer& framebuffer)
{
    Rasterine::GL gl;
    framebuffer.bind(gl);
    gl.viewport(0, 0, _width, _height);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(GLe::kColorBufferBit | GLe::kDepthBufferBit);
}

void VxFBOCompositor::init()
{
    Rasterine::GL gl;
    int viewport[4] = {0, 0, 0, 0};
    gl.getIntegerv(GLe::kViewport, viewport);
    _width = viewport[2];
    _height = viewport[3];
    // Remembered for renderResults, and bound again at the end of init because the clears bind
    // other framebuffers.
    gl.getIntegerv(GLe::kFramebufferBinding, &_previousFramebuffer);
    if (_samples > 0) {
        int maxSamples = 0;
        gl.getIntegerv(GLe::kMaxSamples, &maxSamples);
        // Asking for 8 samples where the context allows 4 gives 4; a limit of 0 selects the path
        // without multisampling.
        _samples = std::min(_samples, maxSamples);
    }
    _batchColor = initColorTex(gl, _width, _height);
    _batchDepth = initDepthTex(gl, _width, _height);
    _batch = std::make_unique<Rasterine::Framebuffer>(gl);
    // The shaders' sampler2D uniforms cannot read multisampled storage, so the batch goes to
    // renderbuffers and a resolve framebuffer wraps the batch textures. Either way the batch ends
    // up in _batchColor and _batchDepth for the blend.
    if (_samples > 0) {
        _msColor = std::make_unique<Rasterine::RenderbufferHandle>(
            Rasterine::RenderbufferHandle::create(gl, kFboRGBA16F, _width, _height, _samples));
        _msDepth = std::make_unique<Rasterine::RenderbufferHandle>(
            Rasterine::RenderbufferHandle::create(gl, kFboDepth32, _width, _height, _samples));
        _batch->attachRenderbuffer(gl, kFboColorAttachment0, *_msColor);
        _batch->attachRenderbuffer(gl, kFboDepthAttachment, *_msDepth);
        _resolve = std::make_unique<Rasterine::Framebuffer>(gl);
        _resolve->attachTexture(gl, kFboColorAttachment0, _batchColor);
        _resolve->attachTexture(gl, kFboDepthAttachment, _batchDepth);
    } else {
        _batch->attachTexture(gl, kFboColorAttachment0, _batchColor);
        _batch->attachTexture(gl, kFboDepthAttachment, _batchDepth);
    }
    _scratchColor = initColorTex(gl, _width, _height);
    _scratchDepth = initDepthTex(gl, _width, _height);
    _scratch = std::make_unique<Rasterine::Framebuffer>(gl);
    _scratch->attachTexture(gl, kFboColorAttachment0, _scratchColor);
    _scratch->attachTexture(gl, kFboDepthAttachment, _scratchDepth);
    _accumColor = initColorTex(gl, _width, _height);
    _accumDepth = initDepthTex(gl, _width, _height);
    _accum = std::make_unique<Rasterine::Framebuffer>(gl);
    _accum->attachTexture(gl, kFboColorAttachment0, _accumColor);
    _accum->attachTexture(gl, kFboDepthAttachment, _accumDepth);
    // The first batch must meet an empty accumulation, and renderResults before any batch must
    // find a transparent scratch image.
    bindAndClear(*_scratch);
    bindAndClear(*_accum);
    gl.bindFramebuffer(kFboFramebuffer, static_cast<unsigned>(_previousFramebuffer));
    setupShaders();
}

// Clearing discards the previous batch, which by then lives on in the accumulation.
void VxFBOCompositor::beginDrawToFBO() { bindAndClear(*_batch); }

void VxFBOCompositor::blendTextureOver(const Rasterine::TextureHandle& color, const Rasterine::TextureHandle& depth,
                                       const Rasterine::TextureHandle& currentColor,
                                       const Rasterine::TextureHandle& currentDepth, unsigned,
                                       Tintwork::ProgramBase& program)
{
    fboPass(program, {{"colorTex", &color}, {"depthTex", &depth}, {"currentColorTex", &currentColor},
                   {"currentDepthTex", &currentDepth}});
}

void VxFBOCompositor::copyTexture(const Rasterine::TextureHandle& color, const Rasterine::TextureHandle& depth,
                                  Tintwork::ProgramBase& program)
{
    fboPass(program, {{"colorTex", &color}, {"depthTex", &depth}});
}

// A pixel at depth 0.7 followed by one at 0.4 leaves the second in front, just as the reverse
// order would. Call this once per beginDrawToFBO: the batch is not cleared here, so a second call
// would blend it in again.
void VxFBOCompositor::endDrawToFBO()
{
    Rasterine::GL gl;
    if (multisampled()) {
        // The scissor box also clips blits; left on, it would keep pixels outside it from reaching
        // the batch textures.
        const bool scissor = gl.isEnabled(kFboScissorTest) != 0;
        gl.disable(kFboScissorTest);
        _resolve->bind(gl, kFboDrawFramebuffer);
        _batch->bind(gl, kFboReadFramebuffer);
        // Reduces the samples of each pixel to one value. GL accepts no filter but nearest when a
        // blit includes depth.
        Rasterine::Framebuffer::blit(gl, *_batch, *_resolve, _width, _height, GLe::kColorBufferBit | GLe::kDepthBufferBit, GLe::kNearest);
        if (scissor)
            gl.enable(kFboScissorTest);
    }
    bindAndClear(*_scratch);
    blendTextureOver(_batchColor, _batchDepth, _accumColor, _accumDepth, 0, blendShader());
    Rasterine::Framebuffer::unbind(gl);
    bindAndClear(*_accum);
    copyTexture(_scratchColor, _scratchDepth, copyShader());
    Rasterine::Framebuffer::unbind(gl);
}

void VxFBOCompositor::renderResults()
{
    Rasterine::GL gl;
    // endDrawToFBO leaves its own bindings behind, so the target is bound anew, and it stays bound
    // on return. The copy writes depth too, so later drawing can be tested against the batches if
    // the target has a depth buffer.
    gl.bindFramebuffer(kFboFramebuffer, static_cast<unsigned>(_previousFramebuffer));
    gl.viewport(0, 0, _width, _height);
    copyTexture(_scratchColor, _scratchDepth, copyShader());
}
