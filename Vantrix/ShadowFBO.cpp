/*
 * Creates and drives the framebuffer for one light's shadow map, in either of two forms. For the
 * 2-D form, createDepth comes first and the drawing goes between renderBegin and renderEnd. For
 * the cube form, createCubeMap allocates six faces, then renderBeginCubeMap attaches and clears
 * one face at a time, writeFaceDepth can fill that face from a picture, and renderEndCubeMap puts
 * the state back. Both forms share the size, framebuffer and depth texture members, so creating
 * one replaces the other's.
 */
#include <Vantrix/ShadowFBO.h>

#include <Vantrix/LightShadowInfo.h>
#include <Vantrix/ShadowUtility.h>
#include <Vantrix/VxLight.h>

#include <kernwell/KWException.h>

#include <rasterine/GL.h>
#include <rasterine/Program.h>
#include <rasterine/ProgramHandle.h>
#include <rasterine/GLConstants.h>

#include <algorithm>

namespace GLe = Rasterine::GLenums;

namespace shadowfbo_gl {

constexpr unsigned kTexture2D = Rasterine::GLenums::kTexture2D;
constexpr unsigned kCubeMap = 0x8513;
// GL numbers the six face targets consecutively from +x, so this value plus a face index from 0 to
// 5 names a face.
constexpr unsigned kCubeMapPositiveX = 0x8515;
constexpr unsigned kFramebuffer = Rasterine::GLenums::kFramebuffer;
constexpr unsigned kColorAttachment0 = Rasterine::GLenums::kColorAttachment0;
constexpr unsigned kDepthAttachment = Rasterine::GLenums::kDepthAttachment;
constexpr unsigned kDepthTest = Rasterine::GLenums::kDepthTest;
constexpr unsigned kLess = Rasterine::GLenums::kLess;
constexpr unsigned kAlways = Rasterine::GLenums::kAlways;
constexpr unsigned kDepthComponent = Rasterine::GLenums::kDepthComponent;
constexpr unsigned kFloat = Rasterine::GLenums::kFloat;
constexpr unsigned kLinear = Rasterine::GLenums::kLinear;
constexpr unsigned kNearest = Rasterine::GLenums::kNearest;
constexpr unsigned kClampToEdge = Rasterine::GLenums::kClampToEdge;
constexpr unsigned kFront = Rasterine::GLenums::kFront;
constexpr unsigned kBack = Rasterine::GLenums::kBack;

// Acts on the texture currently bound to target. Limiting the levels to 0 lets a texture without
// mipmaps count as complete.
void clampedFiltered(Rasterine::GL& gl, unsigned target, unsigned filter)
{
    gl.texParameteri(target, GLe::kTextureMinFilter, static_cast<int>(filter));
    gl.texParameteri(target, GLe::kTextureMagFilter, static_cast<int>(filter));
    gl.texParameteri(target, GLe::kTextureWrapS, static_cast<int>(shadowfbo_gl::kClampToEdge));
    gl.texParameteri(target, GLe::kTextureWrapT, static_cast<int>(shadowfbo_gl::kClampToEdge));
    gl.texParameteri(target, GLe::kTextureBaseLevel, 0);
    gl.texParameteri(target, GLe::kTextureMaxLevel, 0);
}

/// Writes the red channel of a picture as the fragments' depth.
const Rasterine::ProgramHandle& depthFromRedProgram()
{
    // Built on the first call and reused afterwards. The vertex shader passes positions through
    // without a matrix, so callers give corners in clip space; the fragment shader clamps red, so
    // 1.3 is written as depth 1.0.
    static const Rasterine::ProgramHandle program = Rasterine::makeProgramHandle(
        "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = gl_Vertex; }\n",
        "uniform sampler2D picture;\n"
        "void main() { gl_FragDepth = clamp(texture2D(picture, gl_TexCoord[0].st).r, 0.0, 1.0);"
        " gl_FragColor = vec4(0.0); }\n");
    return program;
}

} // namespace shadowfbo_gl

// Builds a depth texture for the depth test and a separate float colour texture for the result,
// then attaches both. The colour texture is filtered linearly, the depth texture is not.
void ShadowFBO::_create(Rasterine::GL& gl, std::int32_t size)
{
    if (size < 1)
        KW_THROW(KWIllegalArgumentException, "a shadow map needs a size of at least 1");
    _size = size;
    _depthTexture = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(shadowfbo_gl::kTexture2D, size, size, GLe::kDepthComponent32F));
    _depthTexture.texImage2D(gl, 0, shadowfbo_gl::kDepthComponent, shadowfbo_gl::kFloat, nullptr);
    gl.bindTexture(shadowfbo_gl::kTexture2D, _depthTexture.getName());
    shadowfbo_gl::clampedFiltered(gl, shadowfbo_gl::kTexture2D, shadowfbo_gl::kNearest);
    _texture = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(shadowfbo_gl::kTexture2D, size, size, GLe::kR32F));
    gl.bindTexture(shadowfbo_gl::kTexture2D, _texture.getName());
    shadowfbo_gl::clampedFiltered(gl, shadowfbo_gl::kTexture2D, shadowfbo_gl::kLinear);
    gl.bindTexture(shadowfbo_gl::kTexture2D, 0);
    _framebuffer.emplace(gl);
    _framebuffer->attachTexture(gl, shadowfbo_gl::kColorAttachment0, _texture);
    _framebuffer->attachTexture(gl, shadowfbo_gl::kDepthAttachment, _depthTexture);
    // Checked while creating, so a format the driver cannot render to raises an exception here
    // rather than leaving an empty shadow map later.
    if (!_framebuffer->isComplete(gl))
        KW_THROW(KWException, "the shadow map's framebuffer is not complete");
    Rasterine::Framebuffer::unbind(gl);
}

void ShadowFBO::createDepth(Rasterine::GL& gl, std::int32_t size)
{
    _create(gl, size);
}

// Needs createDepth first, since _framebuffer is empty until then. A clear depth of 1 is the far
// end of the range, so with the less test any nearer caster replaces it.
void ShadowFBO::renderBegin(Rasterine::GL& gl)
{
    _framebuffer->bind(gl);
    gl.viewport(0, 0, _size, _size);
    gl.clearDepth(1.0);
    gl.depthFunc(shadowfbo_gl::kLess);
    gl.enable(shadowfbo_gl::kDepthTest);
}

void ShadowFBO::renderEnd(Rasterine::GL& gl)
{
    // Back is GL's default; this undoes a switch to front-face culling made while the map was
    // drawn.
    gl.cullFace(shadowfbo_gl::kBack);
    Rasterine::Framebuffer::unbind(gl);
}

bool ShadowFBO::createCubeMap(Rasterine::GL& gl, std::int32_t size)
{
    if (size < 1)
        KW_THROW(KWIllegalArgumentException, "a shadow map needs a size of at least 1");
    _size = size;
    _depthTexture = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(shadowfbo_gl::kCubeMap, size, size, GLe::kDepthComponent24));
    // Passing no data only reserves storage; each of the six faces needs its own before it can be
    // attached.
    for (unsigned face = 0; face < 6; ++face)
        _depthTexture.texImage2D(gl, 0, shadowfbo_gl::kDepthComponent, shadowfbo_gl::kFloat, nullptr, shadowfbo_gl::kCubeMapPositiveX + face);
    gl.bindTexture(shadowfbo_gl::kCubeMap, _depthTexture.getName());
    shadowfbo_gl::clampedFiltered(gl, shadowfbo_gl::kCubeMap, shadowfbo_gl::kLinear);
    gl.texParameteri(shadowfbo_gl::kCubeMap, GLe::kTextureWrapR, static_cast<int>(shadowfbo_gl::kClampToEdge));
    gl.texParameteri(shadowfbo_gl::kCubeMap, GLe::kDepthTextureMode, GLe::kLuminance);
    // With the comparison on, a lookup returns the outcome of reference ≤ stored depth instead of
    // the depth itself.
    gl.texParameteri(shadowfbo_gl::kCubeMap, GLe::kTextureCompareMode, GLe::kCompareRefToTexture);
    gl.texParameteri(shadowfbo_gl::kCubeMap, GLe::kTextureCompareFunc, GLe::kLequal);
    // One level: the faces are never mipmapped.
    gl.texParameteri(shadowfbo_gl::kCubeMap, GLe::kTextureBaseLevel, 0);
    gl.texParameteri(shadowfbo_gl::kCubeMap, GLe::kTextureMaxLevel, 0);
    gl.bindTexture(shadowfbo_gl::kCubeMap, 0);
    // Left without attachments, and therefore not tested for completeness: renderBeginCubeMap
    // attaches the face to be drawn.
    _framebuffer.emplace(gl);
    Rasterine::Framebuffer::unbind(gl);
    return true;
}

// Needs createCubeMap first, and is called once for each face, since it swaps the depth attachment
// and clears it.
void ShadowFBO::renderBeginCubeMap(Rasterine::GL& gl, const VxLight&, const LightShadowInfo& info, int face)
{
    // Out-of-range faces go to the nearest valid one: -1 becomes 0 and 7 becomes 5.
    face = std::clamp(face, 0, 5);
    _framebuffer->attachTexture(gl, shadowfbo_gl::kDepthAttachment, _depthTexture, 0,
                                shadowfbo_gl::kCubeMapPositiveX + static_cast<unsigned>(face));
    // Zero is GL_NONE. There is no colour attachment, and a framebuffer whose draw or read buffer
    // names a missing one can be incomplete.
    gl.drawBuffer(0);
    gl.readBuffer(0);
    gl.viewport(0, 0, _size, _size);
    // The light sits where its shadow view moves the origin from.
    const KWMatrix44Tmpl<double>& v = info.lightViewMatrix;
    const KWVector3<double> position(-v(0, 3), -v(1, 3), -v(2, 3));
    ShadowUtility::setupProjectionModelView(info.lightProjectionMatrix, ShadowUtility::cubeFaceView(position, face));
    gl.clearDepth(1.0);
    // glClear obeys the depth mask, so with writes left off the old depths would stay in the face.
    gl.depthMask(1);
    gl.clear(GLe::kDepthBufferBit);
    // A cube face keeps the casters' far sides, which keeps lit front faces
    // from shadowing themselves.
    gl.cullFace(shadowfbo_gl::kFront);
    gl.depthFunc(shadowfbo_gl::kLess);
    gl.enable(shadowfbo_gl::kDepthTest);
}

// Draws one quad over the whole face and takes each fragment's depth from the picture. It relies
// on the attachment made by renderBeginCubeMap and must run before another face is attached.
void ShadowFBO::writeFaceDepth(Rasterine::GL& gl, const Rasterine::TextureHandle& red)
{
    _framebuffer->bind(gl);
    gl.viewport(0, 0, _size, _size);
    // GL writes no depth while the depth test is disabled, so it is enabled with a function that
    // passes every fragment, whatever the face already holds.
    gl.enable(shadowfbo_gl::kDepthTest);
    gl.depthFunc(shadowfbo_gl::kAlways);
    gl.depthMask(1);
    const Rasterine::ProgramHandle& program = shadowfbo_gl::depthFromRedProgram();
    program.use(gl);
    // Set after program.use, because glUniform acts on the program in use; 0 is the texture unit
    // the picture is bound to below.
    gl.uniform1i(program.uniformLocation(gl, "picture"), 0);
    gl.activeTexture(GLe::kTexture0);
    gl.bindTexture(shadowfbo_gl::kTexture2D, red.getName());
    gl.begin(GLe::kQuads);
    // Texture coordinates 0 to 1 are paired with clip coordinates -1 to 1, so the picture covers
    // the face exactly once.
    gl.texCoord2f(0, 0);
    gl.vertex2f(-1, -1);
    gl.texCoord2f(1, 0);
    gl.vertex2f(1, -1);
    gl.texCoord2f(1, 1);
    gl.vertex2f(1, 1);
    gl.texCoord2f(0, 1);
    gl.vertex2f(-1, 1);
    gl.end();
    gl.useProgram(0);
    gl.bindTexture(shadowfbo_gl::kTexture2D, 0);
    gl.depthFunc(shadowfbo_gl::kLess);
}

void ShadowFBO::renderEndCubeMap(Rasterine::GL& gl)
{
    gl.cullFace(shadowfbo_gl::kBack);
    // Draw and read buffers are part of the framebuffer's own state, so they are restored before
    // it is unbound.
    gl.drawBuffer(shadowfbo_gl::kColorAttachment0);
    gl.readBuffer(shadowfbo_gl::kColorAttachment0);
    Rasterine::Framebuffer::unbind(gl);
}
