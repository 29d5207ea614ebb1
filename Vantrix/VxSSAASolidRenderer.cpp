/*
 * Draws a scene at a multiple of its final size and filters the result down to smooth its edges.
 * The factor and filter set through setRenderingParameter steer the rest: the tile methods scale
 * sizes by the factor, and downsampleTile shrinks the drawn colour in two one-dimensional passes,
 * across and then down. Depth takes a separate route in depthBlur, which reduces it by minimum
 * before the base class uses it. Colour passes draw into textures cached by size, so a result
 * holds until a later pass asks for the same size.
 */
#include <Vantrix/VxSSAASolidRenderer.h>

#include <Vantrix/VxSolidUtils.h>

#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

namespace GLe = Rasterine::GLenums;

namespace vxssaa_detail {

constexpr unsigned kSsTexture2D = Rasterine::GLenums::kTexture2D;
constexpr int kSsRGBA16F = Rasterine::GLenums::kRGBA16F;

// The method name in the message is fixed, so this suits setRenderingParameter alone; the caller
// passes its own __LINE__ to show which check failed.
void report(const char* what, int line)
{
    std::cerr << what << "setRenderingParameter" << " in " << "VxSSAASolidRenderer" << ":" << line << std::endl;
}

float sinc(float x)
{
    const float px = 3.14159265358979323846f * x;
    // Avoids 0 / 0 at the centre. Below this limit px * px is under 1e-12, so the result rounds to
    // 1 in a float.
    if (std::fabs(px) < 1e-6f)
        return 1.0f - px * px;
    return std::sin(px) / px;
}

} // namespace vxssaa_detail

using namespace vxssaa_detail;

// One side of a symmetric 24-tap kernel, nearest tap first. The values add up to about 0.5 and
// each is applied to a left and a right sample, so a flat area keeps its brightness. From the
// seventh on they are negative, which sharpens edges but can overshoot.
const float VxSSAASolidRenderer::kFilter12Weights[12] = {0.162706f,   0.144808f,   0.113282f,    0.0753223f,
                                                         0.0388441f,  0.0102138f,  -0.00731286f, -0.0139839f,
                                                         -0.0127709f, -0.007845f,  -0.00295526f, -0.000307573f};

namespace {

// The shaders of the supersampled renderer's filters.
const char* const downsampleFilter =
    "uniform int numSamples;\n"
    "uniform float weights[16];\n"
    "uniform float xOffsets[16];\n"
    "uniform float yOffsets[16];\n"
    "void main()\n"
    "{\n"
    "   vec2 uv = gl_TexCoord[0].st;\n"
    "   vec4 sum = vec4(0.0);\n"
    "   for (int i = 0; i < 16; i++) {\n"
    "      if (i < numSamples) {\n"
    "         vec2 o = vec2(xOffsets[i], yOffsets[i]);\n"
    "         sum += (texture2D(inputTex, uv + o) + texture2D(inputTex, uv - o)) * weights[i];\n"
    "      }\n"
    "   }\n"
    "   sum.a = clamp(sum.a, 0.0, 1.0);\n"
    "   gl_FragColor = sum;\n"
    "}\n";

// Keeps the smallest depth among the samples, starting from 1.0, the far end of the default depth
// range. A pixel that covers both an edge and its background therefore takes the depth of the
// nearer surface, not a mean that belongs to neither.
const char* const downsampleDepthFilter =
    "uniform int numSamples;\n"
    "uniform vec2 offsets[16];\n"
    "void main()\n"
    "{\n"
    "   vec2 uv = gl_TexCoord[0].st;\n"
    "   float z = 1.0;\n"
    "   for (int i = 0; i < 16; i++) {\n"
    "      if (i < numSamples) {\n"
    "         z = min(z, texture2D(inputTex, uv + offsets[i]).r);\n"
    "         z = min(z, texture2D(inputTex, uv - offsets[i]).r);\n"
    "      }\n"
    "   }\n"
    "   gl_FragColor = vec4(z);\n"
    "}\n";

// Works out the sample positions per vertex and lets them be interpolated. With offset one source
// texel long, they run from 0.5 to 11.5 texels on either side. The arrays left and right are
// declared in varyingSource, not here.
const char* const Filter12Vtx =
    "uniform vec2 offset;\n"
    "void main()\n"
    "{\n"
    "   gl_Position = ftransform();\n"
    "   vec2 uv = gl_MultiTexCoord0.st;\n"
    "   for (int i = 0; i < 12; i++) {\n"
    "      left[i] = uv - (float(i) + 0.5) * offset;\n"
    "      right[i] = uv + (float(i) + 0.5) * offset;\n"
    "   }\n"
    "}\n";

// The twelve weights written out as constants.
std::string Filter12Frag()
{
    std::string text = "void main()\n"
                       "{\n"
                       "   float coeffs[12];\n";
    for (int i = 0; i < 12; ++i) {
        char line[80];
        // Nine significant digits are enough to give back the same float when the shader text is
        // parsed.
        std::snprintf(line, sizeof line, "   coeffs[%d] = %.9g;\n", i, double(VxSSAASolidRenderer::kFilter12Weights[i]));
        text += line;
    }
    // The negative weights can push alpha outside 0 to 1, so it is clamped; colour is left as
    // summed.
    text += "   vec4 sum = vec4(0.0);\n"
            "   for (int i = 0; i < 12; i++)\n"
            "      sum += coeffs[i] * (texture2D(tex, left[i]) + texture2D(tex, right[i]));\n"
            "   sum.a = clamp(sum.a, 0.0, 1.0);\n"
            "   gl_FragColor = sum;\n"
            "}\n";
    return text;
}

} // namespace

// The sampler name must match the one the shader text reads, as the text does not declare it.
VxSSAASolidRenderer::FilterProgram::FilterProgram() { addSampler("inputTex", kSampler2D); }
VxSSAASolidRenderer::FilterProgram::~FilterProgram() = default;
std::string VxSSAASolidRenderer::FilterProgram::fragmentSource() const { return downsampleFilter; }
Rasterine::ProgramHandle VxSSAASolidRenderer::FilterProgram::instance()
{
    static Rasterine::Init init;
    // The handle is allocated and not freed, so no destructor runs for it at process exit.
    static const Rasterine::ProgramHandle& handle =
        *new Rasterine::ProgramHandle(Rasterine::makeProgramHandle<FilterProgram>());
    return handle;
}

VxSSAASolidRenderer::DepthFilterProgram::DepthFilterProgram() { addSampler("inputTex", kSampler2D); }
VxSSAASolidRenderer::DepthFilterProgram::~DepthFilterProgram() = default;
std::string VxSSAASolidRenderer::DepthFilterProgram::fragmentSource() const { return downsampleDepthFilter; }
Rasterine::ProgramHandle VxSSAASolidRenderer::DepthFilterProgram::instance()
{
    static Rasterine::Init init;
    static const Rasterine::ProgramHandle& handle =
        *new Rasterine::ProgramHandle(Rasterine::makeProgramHandle<DepthFilterProgram>());
    return handle;
}

VxSSAASolidRenderer::FilterProgram12::FilterProgram12() { addSampler("tex", kSampler2D); }
VxSSAASolidRenderer::FilterProgram12::~FilterProgram12() = default;
// Holds the declarations that the vertex and fragment sources both rely on; the array length must
// stay equal to the loop counts in those two texts.
std::string VxSSAASolidRenderer::FilterProgram12::varyingSource() const
{
    return "varying vec2 left[12];\n"
           "varying vec2 right[12];\n";
}
std::string VxSSAASolidRenderer::FilterProgram12::vertexSource() const { return Filter12Vtx; }
std::string VxSSAASolidRenderer::FilterProgram12::fragmentSource() const { return Filter12Frag(); }
Rasterine::ProgramHandle VxSSAASolidRenderer::FilterProgram12::instance()
{
    static Rasterine::Init init;
    static const Rasterine::ProgramHandle& handle =
        *new Rasterine::ProgramHandle(Rasterine::makeProgramHandle<FilterProgram12>());
    return handle;
}

VxSSAASolidRenderer::VxSSAASolidRenderer() { sampleCount = 0; }
VxSSAASolidRenderer::~VxSSAASolidRenderer() = default;

// Handles three parameters here and passes the others to the base class. The value is untyped:
// supersampling must point to a float and the filter kernel to a 32-bit unsigned integer. A null
// or out-of-range value is reported and leaves the earlier setting in place.
void VxSSAASolidRenderer::setRenderingParameter(SolidRendererParams params, const void* value)
{
    switch (params) {
    case kSolidRendererSampleCount:
        // No multisampling under supersampling.
        sampleCount = 0;
        return;
    case kSolidRendererSupersampling: {
        if (!value) {
            report("Invalid object sent to ", __LINE__);
            return;
        }
        const float f = *static_cast<const float*>(value);
        // Written so that a NaN fails the test and is reported. At the upper limit of 8 the wider
        // filters need 2 * 8 = 16 taps a side, which is just what the weight arrays and shaders
        // hold.
        if (f >= 1.0f && f <= 8.0f)
            factor = f;
        else
            report("Invalid scale sent to ", __LINE__);
        return;
    }
    case kSolidRendererFilterKernel: {
        if (!value) {
            report("Invalid object sent to ", __LINE__);
            return;
        }
        const std::uint32_t f = *static_cast<const std::uint32_t*>(value);
        // Being unsigned, a -1 sent by the caller arrives as a huge number and is refused by this
        // one comparison. In filterTaps 0 is a box, 1 a Gaussian and 2 a windowed sinc.
        if (f <= 2)
            filter = static_cast<std::int32_t>(f);
        else
            report("Invalid filter sent to ", __LINE__);
        return;
    }
    }
    VxSolidRenderer::setRenderingParameter(params, value);
}

void VxSSAASolidRenderer::getTileSize(std::uint32_t width, std::uint32_t height, std::uint32_t& outWidth,
                                      std::uint32_t& outHeight) const
{
    // Works in supersampled pixels but returns final ones. A side that scales to 2048 or less is
    // kept whole: at a factor of 1.5, 101 becomes 151 after truncation, and 151 / 1.5 = 100.67
    // rounds up to 101 again. A longer side is cut to what 2048, less the padding on both ends,
    // yields after division by the factor.
    const auto side = [this](std::uint32_t size) {
        const double s = std::trunc(double(size) * factor);
        if (s < 2049)
            return static_cast<std::uint32_t>(std::ceil(s / factor));
        return static_cast<std::uint32_t>(std::ceil((2048.0 - 2.0 * tilePadding) / factor));
    };
    outWidth = side(width);
    outHeight = side(height);
}

// Truncates, as depthBlur does when it works out the size of the depth texture; the two must round
// alike. A padded side of 101 at a factor of 1.5 gives 151.
void VxSSAASolidRenderer::getFullSizePaddedTileSize(std::uint32_t paddedWidth, std::uint32_t paddedHeight,
                                                    std::uint32_t& outWidth, std::uint32_t& outHeight) const
{
    outWidth = static_cast<std::uint32_t>(paddedWidth * factor);
    outHeight = static_cast<std::uint32_t>(paddedHeight * factor);
}

// Scales the full size and the padding but passes the tile size on as it came, because renderTile
// is where the tile size is scaled.
void VxSSAASolidRenderer::setupTile(Rasterine::GL& gl, int x, int y, int tileWidth, int tileHeight, int fullWidth,
                                    int fullHeight, int padding)
{
    VxSolidRenderer::setupTile(gl, x, y, tileWidth, tileHeight, tileScale(fullWidth), tileScale(fullHeight),
                               tileScale(padding));
}

// The counterpart of setupTile: the tile size is scaled here and the full size is left alone.
void VxSSAASolidRenderer::renderTile(Rasterine::GL& gl, VxSceneObject* scene, VxTextureCoordinator* coordinator,
                                     int x, int y, int tileWidth, int tileHeight, int fullWidth, int fullHeight)
{
    VxSolidRenderer::renderTile(gl, scene, coordinator, x, y, tileScale(tileWidth), tileScale(tileHeight), fullWidth,
                                fullHeight);
}

// Finds a texture by exact size or adds one to the cache; entries are not removed here. Two
// requests for one size give the same texture, so the second user overwrites the first one's
// picture.
Rasterine::TextureHandle VxSSAASolidRenderer::getColorTexture(Rasterine::GL& gl, int width, int height)
{
    for (const Rasterine::TextureHandle& t : colourTextures)
        if (t.getWidth() == width && t.getHeight() == height)
            return t;
    colourTextures.push_back(Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(kSsTexture2D, width, height, kSsRGBA16F)));
    return colourTextures.back();
}

// Returns the weights for one side of a symmetric kernel, since the shaders read each weight at
// plus and minus its offset. The ready-made table is used for filter 2 at a factor of exactly 6;
// other cases are computed and then normalised.
VxSSAASolidRenderer::Taps VxSSAASolidRenderer::filterTaps(std::int32_t filter, float factor, bool fixedAllowed)
{
    Taps taps;
    if (fixedAllowed && filter == 2 && factor == 6.0f) {
        taps.fixed12 = true;
        taps.count = 12;
        for (int i = 0; i < 12; ++i)
            taps.weights[i] = kFilter12Weights[i];
        return taps;
    }
    // A box at factor 4 gets 4 taps a side, while the Gaussian and the sinc get 8. A fractional
    // factor is cut down, so a box at 1.5 has one tap.
    taps.count = std::min(16, static_cast<int>(filter == 1 || filter == 2 ? 2 * factor : factor));
    float v[16] = {};
    float total = 0;
    for (int i = 0; i < taps.count; ++i) {
        // Distance from the kernel's centre in source texels; the first tap sits half a texel out.
        const float u = float(i) + 0.5f;
        if (filter == 2) {
            const float a = u / factor;
            // The distance in final pixels drives a sinc, and a second sinc of twice the width
            // fades it to zero at 2 pixels.
            v[i] = a == 0 ? 1.0f : (std::fabs(a) <= 2 ? sinc(a) * sinc(a / 2) : 0.0f);
        } else if (filter == 1) {
            // Half a final pixel, measured in source texels: 2 at a factor of 4. The constant
            // front factor of the Gaussian cancels in the division by the total below.
            const float sigma = factor * 0.5f;
            v[i] = float(std::exp(-double(u) * u / (2.0 * sigma * sigma)) / (2.5066282746310002 * sigma));
        } else if (filter == 0) {
            v[i] = 1.0f / factor;
        } else {
            std::cerr << "Invalid filter type in " << "filterTexture" << " in " << "VxSSAASolidRenderer" << ":"
                      << __LINE__ << std::endl;
        }
        total += v[i];
    }
    // Brings one side to a sum of 0.5, so both sides make 1. A box at factor 4 has four values of
    // 0.25 and a total of 1, giving 0.125 for each of 8 samples. An unknown filter leaves the
    // total at 0 and yields zero weights instead of a division by zero.
    for (int i = 0; i < taps.count; ++i)
        taps.weights[i] = total != 0 ? v[i] * 0.5f / total : 0.0f;
    return taps;
}

// Runs one pass of the separable filter along the axis chosen by vertical. Depth testing and
// blending stay off afterwards and both matrices stay replaced, so a caller that draws next must
// set them again.
Rasterine::TextureHandle VxSSAASolidRenderer::filterTexture(Rasterine::GL& gl, const Rasterine::TextureHandle& source,
                                                            int srcWidth, int srcHeight, int dstWidth, int dstHeight,
                                                            bool vertical)
{
    namespace gle = Rasterine::GLenums;
    Rasterine::TextureHandle destination = getColorTexture(gl, dstWidth, dstHeight);
    if (destination.getName() == source.getName()) {
        // A pass that keeps the size (the vertical pass at a factor of 1)
        // would clear and draw into the texture it reads.
        if (spareTexture.isNull() || spareTexture.getWidth() != dstWidth || spareTexture.getHeight() != dstHeight)
            spareTexture = Rasterine::TextureHandle::create(
                gl, Rasterine::TextureDescription(kSsTexture2D, dstWidth, dstHeight, kSsRGBA16F));
        destination = spareTexture;
    }
    Rasterine::Framebuffer fb(gl);
    fb.attachTexture(gl, gle::kColorAttachment0, destination);
    fb.bind(gl);
    gl.viewport(0, 0, dstWidth, dstHeight);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(GLe::kColorBufferBit | GLe::kDepthBufferBit);
    gl.disable(gle::kDepthTest);
    // With blending on, the weighted sum would be mixed with the cleared target instead of stored
    // as it is.
    gl.disable(gle::kBlend);
    gl.matrixMode(gle::kProjection);
    gl.loadIdentity();
    gl.ortho(0, dstWidth, 0, dstHeight, -1, 1);
    gl.matrixMode(gle::kModelview);
    gl.loadIdentity();
    gl.activeTexture(gle::kTexture0);
    gl.bindTexture(gle::kTexture2D, source.getName());
    // Linear filtering matters for odd factors. At a factor of 3 the first taps fall on the border
    // between two texels and read their mean; at 4 they fall on texel centres.
    gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kLinear));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kLinear));
    // Taps near a border reach past the texture; clamping repeats the edge texel there instead of
    // bringing in the opposite side.
    gl.texParameteri(gle::kTexture2D, gle::kTextureWrapS, int(gle::kClampToEdge));
    gl.texParameteri(gle::kTexture2D, gle::kTextureWrapT, int(gle::kClampToEdge));
    const Taps taps = filterTaps(filter, factor);
    if (taps.fixed12) {
        const Rasterine::ProgramHandle program = FilterProgram12::instance();
        Rasterine::Program::useSampler(gl, program, "tex", 0);
        gl.uniform2f(program.uniformLocation(gl, "offset"), vertical ? 0.0f : 1.0f / float(srcWidth),
                     vertical ? 1.0f / float(srcHeight) : 0.0f);
    } else {
        const Rasterine::ProgramHandle program = FilterProgram::instance();
        Rasterine::Program::useSampler(gl, program, "inputTex", 0);
        gl.uniform1i(program.uniformLocation(gl, "numSamples"), taps.count);
        for (int i = 0; i < taps.count; ++i) {
            const std::string index = "[" + std::to_string(i) + "]";
            // A distance in texels divided by the source side, since the shader works in
            // coordinates from 0 to 1.
            const float o = (float(i) + 0.5f) / float(vertical ? srcHeight : srcWidth);
            gl.uniform1f(program.uniformLocation(gl, ("weights" + index).c_str()), taps.weights[i]);
            gl.uniform1f(program.uniformLocation(gl, ("xOffsets" + index).c_str()), vertical ? 0.0f : o);
            gl.uniform1f(program.uniformLocation(gl, ("yOffsets" + index).c_str()), vertical ? o : 0.0f);
        }
    }
    VxSolidUtils::drawRect(gl, 0, 0, dstWidth, dstHeight);
    gl.useProgram(0);
    gl.bindTexture(gle::kTexture2D, 0);
    Rasterine::Framebuffer::unbind(gl);
    return destination;
}

Rasterine::TextureHandle VxSSAASolidRenderer::downsampleTile(Rasterine::GL& gl, const Rasterine::TextureHandle& drawn,
                                                         int tileWidth, int tileHeight)
{
    const int p = static_cast<int>(tilePadding);
    // The result still carries its padding on all sides. With a tile of 100 by 50, a padding of 10
    // and a factor of 4, a drawn texture of 480 by 280 becomes 120 by 280 and then 120 by 70.
    const int w = tileWidth + 2 * p, h = tileHeight + 2 * p;
    const int srcWidth = drawn.getWidth(), srcHeight = drawn.getHeight();
    // Across, then down (also where a side keeps its size).
    const Rasterine::TextureHandle across = filterTexture(gl, drawn, srcWidth, srcHeight, w, srcHeight, false);
    return filterTexture(gl, across, w, srcHeight, w, h, true);
}

// Shrinks depth along one side for each call, into a new texture that is not cached. The source's
// filter and wrap settings are changed and stay so.
Rasterine::TextureHandle VxSSAASolidRenderer::filterDepthTexture(Rasterine::GL& gl, unsigned source, int srcWidth,
                                                                 int srcHeight, int dstWidth, int dstHeight)
{
    namespace gle = Rasterine::GLenums;
    Rasterine::TextureHandle destination = Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(gle::kTexture2D, dstWidth, dstHeight, GLe::kR32F));
    Rasterine::Framebuffer fb(gl);
    fb.attachTexture(gl, gle::kColorAttachment0, destination);
    fb.bind(gl);
    gl.viewport(0, 0, dstWidth, dstHeight);
    gl.disable(gle::kDepthTest);
    gl.disable(gle::kBlend);
    gl.matrixMode(gle::kProjection);
    gl.loadIdentity();
    gl.ortho(0, dstWidth, 0, dstHeight, -1, 1);
    gl.matrixMode(gle::kModelview);
    gl.loadIdentity();
    gl.activeTexture(gle::kTexture0);
    gl.bindTexture(gle::kTexture2D, source);
    // Nearest, because interpolating between two depths would produce a surface that is not in the
    // scene.
    gl.texParameteri(gle::kTexture2D, gle::kTextureMinFilter, int(gle::kNearest));
    gl.texParameteri(gle::kTexture2D, gle::kTextureMagFilter, int(gle::kNearest));
    gl.texParameteri(gle::kTexture2D, gle::kTextureWrapS, int(gle::kClampToEdge));
    gl.texParameteri(gle::kTexture2D, gle::kTextureWrapT, int(gle::kClampToEdge));
    // The direction follows from which side changes, so a call must not change both. If neither
    // does, as at a factor of 1, the single tap has offset 0 and the pass is a plain copy.
    const bool vertical = srcHeight != dstHeight;
    const int n = std::clamp(static_cast<int>(factor), 1, 16);
    const Rasterine::ProgramHandle program = DepthFilterProgram::instance();
    Rasterine::Program::useSampler(gl, program, "inputTex", 0);
    gl.uniform1i(program.uniformLocation(gl, "numSamples"), n);
    for (int i = 0; i < n; ++i) {
        // Centres the taps on the pixel: four taps lie at -1.5, -0.5, 0.5 and 1.5 texels, exactly
        // the texels that the pixel replaces at a factor of 4. The shader also reads the mirrored
        // offsets, which hit the same texels and leave the minimum unchanged.
        const float o = (float(i) - float(n - 1) / 2.0f) / float(vertical ? srcHeight : srcWidth);
        const std::string name = "offsets[" + std::to_string(i) + "]";
        gl.uniform2f(program.uniformLocation(gl, name.c_str()), vertical ? 0.0f : o, vertical ? o : 0.0f);
    }
    VxSolidUtils::drawRect(gl, 0, 0, dstWidth, dstHeight);
    gl.useProgram(0);
    gl.bindTexture(gle::kTexture2D, 0);
    Rasterine::Framebuffer::unbind(gl);
    return destination;
}

// Expects depth at the supersampled size, while width and height are the final ones. Without a
// depth texture, or with the effect off, there is nothing to reduce and the arguments go straight
// to the base class.
void VxSSAASolidRenderer::depthBlur(Rasterine::GL& gl, const VxSolidDofInfo& dofInfo, unsigned colour, unsigned depth,
                                    int width, int height)
{
    if (depth == 0 || !dofInfo.apply) {
        VxSolidRenderer::depthBlur(gl, dofInfo, colour, depth, width, height);
        return;
    }
    const int sw = static_cast<int>(width * factor), sh = static_cast<int>(height * factor);
    const Rasterine::TextureHandle across = filterDepthTexture(gl, depth, sw, sh, width, sh);
    // A minimum of minimums is the minimum over the whole block, so two passes give the nearest
    // depth under each final pixel.
    const Rasterine::TextureHandle reduced = filterDepthTexture(gl, across.getName(), width, sh, width, height);
    VxSolidRenderer::depthBlur(gl, dofInfo, colour, reduced.getName(), width, height);
}
