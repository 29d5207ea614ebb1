// GL sides of the anisotropic transform, the mipmap level, the reflection
// clip, the equirectangular reorientation and the texture source.

#include "NBGLInternal.h"

#include <nimbrel/core/NBGLPath.h>
#include <nimbrel/nodes/NBEquirectProject.h>
#include <nimbrel/nodes/NBEquirectReorient.h>
#include <nimbrel/nodes/NBMipmap.h>
#include <nimbrel/nodes/NBReflectionClip.h>
#include <nimbrel/nodes/NBTexture.h>

#include <epoxy/gl.h>

#include <string>

namespace {

// ---- NBAnisotropicXForm: the transform's page renderer (footprint averaging).
const NBGLPathRegistrar nbAnisotropicXFormGL("NBAnisotropicXForm", {.renderPage = &nbgl::XFormPage});
// The fat-pixel resampler is a transform too.
const NBGLPathRegistrar nbHFatPixelGL("HFatPixel", {.renderPage = &nbgl::XFormPage});

// ---- NBMipmapLevel: the mean of each 2^level square.
const char* mipmapLevelProgram()
{
    // Built on the first call and then reused. The string is heap-allocated and not freed, so the
    // returned pointer stays valid even while other statics are being destroyed. The shader floors
    // the position to a page pixel p and sums the k by k input texels starting at p * k. With k =
    // 2, page pixel (3, 5) reads columns 6 and 7 of rows 10 and 11.
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
varying highp vec4 nb_TexCoord1;
void main()
{
    vec2 p = floor(nb_TexCoord1.xy);
    float k = nb_ProgramLocal1.x;
    vec4 acc = vec4(0.0);
    for (float j = 0.0; j < k; j += 1.0)
        for (float i = 0.0; i < k; i += 1.0)
            acc += nb_texel(nb_Texture0, nb_ProgramLocal0, p * k + vec2(i, j));
    gl_FragColor = acc * nb_ProgramLocal1.y;
}
)"));
    return text.c_str();
}
int mipmapLevelPage(NBNode& n, NBPage* page)
{
    const int level = static_cast<const NBMipmapLevel&>(n).GetLevel();
    NBGLTexture* src = page->inputs.empty() ? nullptr : page->inputs[0].get();
    // Level 0 gives k = 1, a plain copy; level 3 gives k = 8, so each output pixel costs 64 texel
    // reads. The shift needs a level that is not negative and is below the width of an int.
    const float k = static_cast<float>(1 << level);
    return nbgl::Draw(page, mipmapLevelProgram(), page->target.get(), page->rect, {src}, [&](NBHandler& h) {
        nbgl::BindPosition(h, 1);
        nbgl::BindSampled(h, 0, 0);
        // The shader sums first and scales once, so y must be the reciprocal of the number of
        // texels read: for k = 4 that is 1/16. Vector 0 is the sampling slot passed to nb_texel,
        // which is why the node's own values start at 1.
        h.SetProgramLocal(1, k, 1.0f / (k * k), 0, 0);
    });
}
const NBGLPathRegistrar nbMipmapLevelGL("NBMipmapLevel", {.renderPage = &mipmapLevelPage});

// ---- NBReflectionClip
const char* reflectionClipProgram(const NBNode&, NBRenderer*)
{
    // The factor is a ratio of two linear forms of the pixel position, clamped to 0..1 and raised
    // to the exponent e. Forms of 3 and 4 with e = 2 give 0.75 squared, so the texel is scaled by
    // 0.5625. A zero denominator counts as ratio 0. GLSL leaves pow(0, e) undefined for e <= 0, so
    // f == 0 is handled apart: 1 when e is 0, otherwise 0.
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
void main()
{
    vec4 c = vec4(nb_TexCoord1.xy, 0.0, 1.0);
    float den = dot(nb_ProgramLocal1, c);
    float t = den != 0.0 ? dot(nb_ProgramLocal0, c) / den : 0.0;
    float f = clamp(t, 0.0, 1.0);
    float e = nb_ProgramLocal2.x;
    float k = f > 0.0 ? pow(f, e) : (e == 0.0 ? 1.0 : 0.0);
    gl_FragColor = texture2D(nb_Texture0, nb_TexCoord0.xy) * k;
}
)"));
    return text.c_str();
}
int reflectionClipBind(const NBNode& n, NBHandler* h)
{
    // The ratio is computed from nb_TexCoord1, the position bound here, while the image is read
    // through nb_TexCoord0; the two must not be swapped.
    nbgl::BindPosition(*h, 1);
    // Node parameters 0, 1 and 2 go unchanged to the vectors of the same number: numerator,
    // denominator, and the exponent in x.
    for (int i = 0; i < 3; ++i)
        nbgl::SetLocal(*h, i, nbgl::Param(n, i));
    return 0;
}
int reflectionClipTexture(const NBNode&, NBHandler* h, int unit)
{
    // The program declares one sampler, so any unit other than 0 is refused with -1.
    if (unit != 0)
        return -1;
    nbgl::BindAligned(*h, 0);
    return 0;
}
// The node supplies its program, its uniforms and its texture through separate callbacks, where
// the page nodes here do all three in one renderPage function.
const NBGLPathRegistrar nbReflectionClipGL("NBReflectionClip", {.program = &reflectionClipProgram,
                                                                .bind = &reflectionClipBind,
                                                                .bindTexture = &reflectionClipTexture});

// Bilinear reading of an equirectangular image of w x h (sampling slot
// `slot`) in direction d, as the tile paths read it: rows rx and ry take the
// image position to the input's pixels, which cover `ext` (x0, y0, x1, y1);
// longitude wraps around the extent when asked, latitude and unwrapped
// longitude hold their edge pixels.
const char* const kEquirectSampleGLSL = R"(
float nb_col(float c, float lo, float n, float wrap)
{
    if (wrap > 0.5) {
        float m = (c - lo) - n * floor((c - lo) / n);
        if (m < 0.0) m += n;
        if (m >= n) m -= n;
        return lo + m;
    }
    return clamp(c, lo, lo + n - 1.0);
}
vec4 nb_equirect(sampler2D t, vec4 slot, vec3 r, float w, float h, float wrap, vec4 rx, vec4 ry, vec4 ext)
{
    const float pi = 3.14159265358979;
    if (!(length(r) > 0.0))
        return vec4(0.0);
    float lon2 = atan(r.x, r.z);
    // asin(r.y / |r|), in the form that stays exact near the poles.
    float lat2 = atan(r.y, length(r.xz));
    vec4 q = vec4((lon2 + pi) / (2.0 * pi) * w, (pi / 2.0 - lat2) / pi * h, 0.0, 1.0);
    float u = dot(rx, q);
    float v = dot(ry, q);
    float a = u - 0.5;
    float b = clamp(v, ext.y + 0.5, ext.w - 0.5) - 0.5;
    float i = floor(a);
    float j = floor(b);
    float fx = a - i;
    float fy = b - j;
    float j1 = min(j + 1.0, ext.w - 1.0);
    float c0 = nb_col(i, ext.x, ext.z - ext.x, wrap);
    float c1 = nb_col(i + 1.0, ext.x, ext.z - ext.x, wrap);
    vec4 top = mix(nb_texel(t, slot, vec2(c0, j)), nb_texel(t, slot, vec2(c1, j)), fx);
    vec4 bottom = mix(nb_texel(t, slot, vec2(c0, j1)), nb_texel(t, slot, vec2(c1, j1)), fx);
    return mix(top, bottom, fy);
}
)";

// ---- NBEquirectReorient
// Parameters: 0 sampling slot; 1 = (texW, texH, wrap, 0); 2, 3, 4 = columns
// of the rotation; 5, 6 = rows 0 and 1 of the inverse output pixel
// transform; 7, 8 = rows 0 and 1 of the input pixel transform; 9 = the input
// extent (x0, y0, x1, y1).
const char* equirectReorientProgram()
{
    // Each page position goes through the inverse output transform, becomes longitude and
    // latitude, then a direction, is rotated, and is handed to nb_equirect. The image centre (w/2,
    // h/2) gives longitude 0 and latitude 0, so direction (0, 0, 1); an identity rotation maps it
    // back to the same point.
    static const std::string& text = *new const std::string(nbgl::StockProgram(kEquirectSampleGLSL, R"(
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
uniform highp vec4 nb_ProgramLocal4;
uniform highp vec4 nb_ProgramLocal5;
uniform highp vec4 nb_ProgramLocal6;
uniform highp vec4 nb_ProgramLocal7;
uniform highp vec4 nb_ProgramLocal8;
uniform highp vec4 nb_ProgramLocal9;
varying highp vec4 nb_TexCoord1;
void main()
{
    const float pi = 3.14159265358979;
    vec4 p = vec4(nb_TexCoord1.xy, 0.0, 1.0);
    vec2 pos = vec2(dot(nb_ProgramLocal5, p), dot(nb_ProgramLocal6, p));
    float w = nb_ProgramLocal1.x;
    float h = nb_ProgramLocal1.y;
    float lon = pos.x / w * 2.0 * pi - pi;
    float lat = pi / 2.0 - pos.y / h * pi;
    vec3 d = vec3(cos(lat) * sin(lon), sin(lat), cos(lat) * cos(lon));
    vec3 r = nb_ProgramLocal2.xyz * d.x + nb_ProgramLocal3.xyz * d.y + nb_ProgramLocal4.xyz * d.z;
    gl_FragColor = nb_equirect(nb_Texture0, nb_ProgramLocal0, r, w, h, nb_ProgramLocal1.z, nb_ProgramLocal7,
                               nb_ProgramLocal8, nb_ProgramLocal9);
}
)"));
    return text.c_str();
}
int equirectReorientPage(NBNode& n, NBPage* page)
{
    auto& e = static_cast<NBEquirectReorient&>(n);
    NBGLTexture* src = page->inputs.empty() ? nullptr : page->inputs[0].get();
    const NBRect ext = e.InputExtent();
    // Each of these values ends up as a divisor or a clamp range in the shader: the texture size
    // in the angle conversion, the extent's width in the wrap. Empty ones return 0 before anything
    // is drawn.
    if (!src || e.GetTexW() <= 0 || e.GetTexH() <= 0 || ext.x1 <= ext.x0 || ext.y1 <= ext.y0)
        return 0;
    const NBVec3f* col = e.GetColumns();
    return nbgl::Draw(page, equirectReorientProgram(), page->target.get(), page->rect, {src}, [&](NBHandler& h) {
        // Vector 1 of the position and slot 0 of the sampler are what the shader's nb_TexCoord1
        // and nb_Texture0 refer to. nb_equirect does its own bilinear mix from four nb_texel
        // reads, as it must wrap columns across the seam: with 100 columns from 0, u = 0.25 blends
        // column 99 at weight 0.25 with column 0 at 0.75.
        nbgl::BindPosition(h, 1);
        nbgl::BindSampled(h, 0, 0);
        h.SetProgramLocal(1, static_cast<float>(e.GetTexW()), static_cast<float>(e.GetTexH()),
                          e.GetWrapTexture() ? 1.0f : 0.0f, 0);
        // The shader scales each column by one component of the direction and adds them up, so
        // sending rows here would apply the transposed, that is the opposite, rotation.
        for (int c = 0; c < 3; ++c)
            h.SetProgramLocal(2 + c, col[c].x, col[c].y, col[c].z, 0);
        // The array order fixes the slots: the inverse output rows land in 5 and 6, the input rows
        // in 7 and 8. Reordering the entries would swap the transforms without any compile error.
        const NBVec4f rows[4] = {e.GetInverseOutputPTX(), e.GetInverseOutputPTY(), e.GetInputPTX(), e.GetInputPTY()};
        for (int k = 0; k < 4; ++k)
            h.SetProgramLocal(5 + k, rows[k].x, rows[k].y, rows[k].z, rows[k].w);
        // The upper corner is exclusive. For x0 = 0 and x1 = 100, nb_col clamps unwrapped columns
        // to 0..99, and rows are held inside y0..y1 - 1 in the same way.
        h.SetProgramLocal(9, static_cast<float>(ext.x0), static_cast<float>(ext.y0), static_cast<float>(ext.x1),
                          static_cast<float>(ext.y1));
    });
}
const NBGLPathRegistrar nbEquirectReorientGL("NBEquirectReorient", {.renderPage = &equirectReorientPage});

// ---- NBEquirectProject: parameters 0 sampling slot; 1 = (width, height,
// flip, 0); 2 = frustum (left, right, bottom, top); 3 = (near, texW, texH,
// wrap); 4-6 rows of the rotation.
const char* equirectProjectProgram()
{
    // The pixel centre becomes a fraction of the output size, then a point on the near plane,
    // which is rotated into a direction. With width 4, left -1 and right 1, pixel 0 has fraction
    // 0.125 and x = -0.75. Fraction 0 in y is the top edge unless the flip is set. The input
    // transform is the identity and the extent is the full texture, so both are written as
    // constants.
    static const std::string& text = *new const std::string(nbgl::StockProgram(kEquirectSampleGLSL, R"(
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
uniform highp vec4 nb_ProgramLocal4;
uniform highp vec4 nb_ProgramLocal5;
uniform highp vec4 nb_ProgramLocal6;
varying highp vec4 nb_TexCoord1;
void main()
{
    vec2 f = (floor(nb_TexCoord1.xy) + 0.5) / nb_ProgramLocal1.xy;
    if (nb_ProgramLocal1.z > 0.5)
        f.y = 1.0 - f.y;
    vec4 fr = nb_ProgramLocal2;
    vec3 p = vec3(fr.x + f.x * (fr.y - fr.x), fr.w - f.y * (fr.w - fr.z), nb_ProgramLocal3.x);
    vec3 d = vec3(dot(nb_ProgramLocal4.xyz, p), dot(nb_ProgramLocal5.xyz, p), dot(nb_ProgramLocal6.xyz, p));
    gl_FragColor = nb_equirect(nb_Texture0, nb_ProgramLocal0, d, nb_ProgramLocal3.y, nb_ProgramLocal3.z,
                               nb_ProgramLocal3.w, vec4(1.0, 0.0, 0.0, 0.0), vec4(0.0, 1.0, 0.0, 0.0),
                               vec4(0.0, 0.0, nb_ProgramLocal3.y, nb_ProgramLocal3.z));
}
)"));
    return text.c_str();
}
int equirectProjectPage(NBNode& n, NBPage* page)
{
    const NBEquirectProjectParams& p = static_cast<NBEquirectProject&>(n).GetParams();
    NBGLTexture* src = page->inputs.empty() ? nullptr : page->inputs[0].get();
    // The output size divides the pixel position and the texture size bounds the lookup, so
    // neither may be below 1. Such a page returns 0 undrawn.
    if (!src || p.texWidth < 1 || p.texHeight < 1 || p.width < 1 || p.height < 1)
        return 0;
    return nbgl::Draw(page, equirectProjectProgram(), page->target.get(), page->rect, {src}, [&](NBHandler& h) {
        nbgl::BindPosition(h, 1);
        nbgl::BindSampled(h, 0, 0);
        h.SetProgramLocal(1, static_cast<float>(p.width), static_cast<float>(p.height), p.flipY ? 1.0f : 0.0f, 0);
        h.SetProgramLocal(2, p.frustum[0], p.frustum[1], p.frustum[2], p.frustum[3]);
        // The near distance shares vector 3 with the texture size, as vector 2 is filled by the
        // four frustum sides.
        h.SetProgramLocal(3, p.frustum[4], static_cast<float>(p.texWidth), static_cast<float>(p.texHeight),
                          p.wrap ? 1.0f : 0.0f);
        // The rotation is stored row by row, so row 1 is elements 3, 4 and 5. The shader takes a
        // dot product with each row, unlike the reorientation, which is sent columns.
        for (int row = 0; row < 3; ++row)
            h.SetProgramLocal(4 + row, p.rotation[3 * row], p.rotation[3 * row + 1], p.rotation[3 * row + 2], 0);
    });
}
const NBGLPathRegistrar nbEquirectProjectGL("NBEquirectProject", {.renderPage = &equirectProjectPage});

// ---- NBTexture: the texture copied into the page (rows turned unless flipped).
int texturePage(NBNode& n, NBPage* page)
{
    auto& t = static_cast<NBTexture&>(n);
    const Rasterine::TextureHandle& tex = t.GetTexture();
    // Only the overlap of the page and the texture's rectangle is copied; page pixels outside it
    // are not written here.
    const NBRect r = NBRectIntersection(page->rect, t.GetRect());
    if (tex.isNull() || NBRectIsNull(r))
        return 0;
    // Used as the image height when rows are turned, which relies on the texture's rectangle
    // starting at y = 0.
    const int h = t.GetRect().y1;
    GLint drawFbo = 0, readFbo = 0;
    // The read and draw bindings can differ, so both are saved and later restored one by one; the
    // caller's framebuffer state survives the copy.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    GLuint fbo[2] = {0, 0};
    glGenFramebuffers(2, fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo[0]);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, tex.getTarget(), tex.getName(), 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo[1]);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, page->target->name, 0);
    // The blit works in texels of the target, so the target's origin is subtracted: x = 96 in a
    // target starting at 64 is column 32.
    const int dx0 = r.x0 - page->target->rect.x0, dx1 = r.x1 - page->target->rect.x0;
    const int dy0 = r.y0 - page->target->rect.y0, dy1 = r.y1 - page->target->rect.y0;
    int ok = 0;
    // An incomplete source cannot be blitted, so the result becomes -1, but control still falls
    // through to the restore and delete below. In the turned case the source y range is given in
    // reverse: with h = 100, page rows 10 to 20 read from 90 down to 80, so row 10 comes from
    // texture row 89.
    if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        ok = -1;
    else if (t.IsFlipped())
        glBlitFramebuffer(r.x0, r.y0, r.x1, r.y1, dx0, dy0, dx1, dy1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    else // texture row 0 is the bottom row: pixel y reads row h - 1 - y
        glBlitFramebuffer(r.x0, h - r.y0, r.x1, h - r.y1, dx0, dy0, dx1, dy1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFbo));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFbo));
    // Deletes the two temporary framebuffers only; the textures attached to them live on. The old
    // bindings are already back, so the deletion does not reset a current binding to 0.
    glDeleteFramebuffers(2, fbo);
    return ok;
}
const NBGLPathRegistrar nbTextureGL("NBTexture", {.renderPage = &texturePage});

} // namespace
