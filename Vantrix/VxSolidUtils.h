#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRef.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/Program.h>
#include <rasterine/TextureHandle.h>

#include <functional>
#include <vector>

namespace Rasterine {
class GL;
}

class VxSceneObject;
class VxSolidDofInfo;

/// Helpers of the solid renderer shared with the materials.
class VX_EXPORT VxSolidUtils {
public:
    /// Drops every fragment whose sampled alpha is at least "alphaCutoff" and
    /// writes 1 into the red channel of the others: what it leaves in a
    /// target cleared to 0 is the count of texels below the cutoff.
    class VX_EXPORT TransparencyCountProgram : public Rasterine::Program {
    public:
        TransparencyCountProgram();
        ~TransparencyCountProgram() override;
        std::string fragmentSource() const override;
        static Rasterine::ProgramHandle instance();
    };
    /// One step of a separable blur of "texture" along "directionUV"; the
    /// text is the shadow-blur snippet of the shading resources, which
    /// declares its own sampler.
    class VX_EXPORT BlurProgram : public Rasterine::Program {
    public:
        BlurProgram();
        ~BlurProgram() override;
        std::string fragmentSource() const override;
        static Rasterine::ProgramHandle instance();
    };
    /// Writes texture(s) + texture(s − "texStep"): one pass of a summed-area
    /// table.
    class VX_EXPORT SATprogram : public Rasterine::Program {
    public:
        SATprogram();
        ~SATprogram() override;
        std::string fragmentSource() const override;
        static Rasterine::ProgramHandle instance();
    };

    /// The circle-of-confusion radius of each pixel from "zBuffer" (window
    /// depth): 0 in focus and for the far background (|depth| above
    /// 0.9999), else the distance outside the focus range times the
    /// aperture over the eye distance, at most "maxRadius".
    class VX_EXPORT CirclesOfConfusionProgram : public Rasterine::Program {
    public:
        CirclesOfConfusionProgram();
        ~CirclesOfConfusionProgram() override;
        std::string fragmentSource() const override;
        static Rasterine::ProgramHandle instance();
    };
    /// One separable pass of eight taps along "scaledDir" scaled by the
    /// pixel's radius; a radius of at most 1/24 keeps the pixel.
    class VX_EXPORT ScatterProgram : public Rasterine::Program {
    public:
        ScatterProgram();
        ~ScatterProgram() override;
        std::string fragmentSource() const override;
        static Rasterine::ProgramHandle instance();
    };
    /// The mean over the pixel's radius within a regular polygon ("numSides"
    /// edge lines "implicitLine", at most 10) around it.
    class VX_EXPORT ScatterShapeProgram : public Rasterine::Program {
    public:
        ScatterShapeProgram();
        ~ScatterShapeProgram() override;
        std::string fragmentSource() const override;
        static Rasterine::ProgramHandle instance();
    };

    /// The sides of the iris the depth blur gathers over: min(sides, 9) for
    /// filter 1 of shape 1; 0 (the separable scatter) for any other filter,
    /// and for fewer than 3 sides, which make no polygon.
    static int irisSides(const VxSolidDofInfo& dof);
    /// The edge lines of the regular n-gon inscribed in the unit circle, as
    /// (x, y) pairs: dot(line, p) + 1 is 0 on the edge and positive inside.
    static std::vector<float> irisEdgeLines(int sides);
    /// The radius map of the depth texture (R32F, width × height).
    static Rasterine::TextureHandle circlesOfConfusion(Rasterine::GL& gl, const VxSolidDofInfo& dof, unsigned depth,
                                                       int width, int height);
    /// Blurs the colour texture in place by the depth of field of the depth
    /// texture: softened radii, then the iris gather or four rounds of
    /// separable scatter. width × height is the padded tile. With
    /// `stopRequested`, the long iris gather is drawn in bands of rows,
    /// each finished before the next, and the passes and bands stop once it
    /// answers true: then answers false (the colour texture is left partly
    /// blurred or as it was). Answers true when the blur was drawn whole.
    static bool depthBlur(Rasterine::GL& gl, const VxSolidDofInfo& dof, unsigned colour, unsigned depth, int width,
                          int height, const std::function<bool()>& stopRequested = {});
    /// Rows of a band of the iris gather over `width` pixels at `maxRadius`:
    /// about the same number of texture reads per band whatever the size
    /// (at least one row, at most `height`).
    static int irisGatherBandRows(int width, int height, float maxRadius);

    /// 2 when a layered material below object has an alpha (the product of
    /// its three factors) below 1 by at least 1e-7, or a group's enabled
    /// per-render-instance opacity is below 1 by at least 1e-5; else 0.
    /// Children are searched before their group's own opacity.
    static int anyTransparencyInScene(VxSceneObject* object);
    // Textures and renderbuffers of the solid renderer. The textures are
    // two-dimensional, from the texture pool, clamped to their edges, one
    // level; they leave texture unit 0 active with nothing bound.

    /// The colour format of the renderer's targets: GL_RGBA16F.
    static int preferredColorFormat();
    /// A texture of the internal format with level 0 defined from the
    /// pixels (none: undefined contents) in the given format and type,
    /// filtered by `filter` both ways.
    static Rasterine::TextureHandle aux_createTexture(Rasterine::GL& gl, int width, int height, int internalFormat,
                                                      unsigned format, unsigned type, const void* pixels, int filter);
    /// Linear RGBA of the internal format.
    static Rasterine::TextureHandle createColorTexture(Rasterine::GL& gl, int width, int height, int internalFormat);
    static Rasterine::TextureHandle createColorTextureWithData(Rasterine::GL& gl, int width, int height,
                                                               int internalFormat, unsigned format, unsigned type,
                                                               const void* pixels);
    /// Linear one-channel GL_R32F.
    static Rasterine::TextureHandle createRedTexture(Rasterine::GL& gl, int width, int height);
    /// Nearest GL_DEPTH_COMPONENT32.
    static Rasterine::TextureHandle createDepthTexture(Rasterine::GL& gl, int width, int height);
    /// Multisampled storage: GL_RGBA16F and GL_DEPTH_COMPONENT32 (samples
    /// clamped to the context's maximum).
    static Rasterine::RenderbufferHandle createMultisampleColorBuffer(Rasterine::GL& gl, int samples, int width,
                                                                      int height);
    static Rasterine::RenderbufferHandle createMultisampleDepthBuffer(Rasterine::GL& gl, int samples, int width,
                                                                      int height);
    /// The fraction (0 … 1) of the 2-D texture's texels whose alpha is below 1.
    static double getTransparencyPercent(Rasterine::GL& gl, const Rasterine::TextureHandle& texture);
    /// The same measure on the first mip level at most 16 × 16 (or the
    /// highest level the texture has), read back; 0 when more than 99 % of
    /// that level's texels have alpha 0.
    static double getTransparencyPercent_MIPMAP(Rasterine::GL& gl, const Rasterine::TextureHandle& texture);
    /// Whether that fraction is at least 1 %.
    static bool hasTransparency(Rasterine::GL& gl, const Rasterine::TextureHandle& texture);
    /// Composites `count` premultiplied layers (layer 0 the front-most) back
    /// to front with "over" into the 2-D texture target, cleared first.
    static void compositeColorPasses(Rasterine::GL& gl, int count, const unsigned* layers, int width, int height,
                                     unsigned target);
    /// Draws the 2-D texture source over the whole of destination.
    static void copyTexture(Rasterine::GL& gl, unsigned source, int width, int height, unsigned destination);
    /// A new 2-D texture (RGBA16F, nearest filtering, one level) holding
    /// the width × height texels from (x, y) of the source texture, whose
    /// target is 2-D or rectangle.
    static Rasterine::TextureHandle copyTextureRectToTexture2D(Rasterine::GL& gl, unsigned source, unsigned target,
                                                               int x, int y, int width, int height);
    /// The same with a chain of up to eight mipmap levels, filtered
    /// trilinearly with anisotropy 8.
    static Rasterine::TextureHandle copyTextureRectToTexture2DMipmap(Rasterine::GL& gl, unsigned source,
                                                                     unsigned target, int x, int y, int width,
                                                                     int height);
    /// `iterations` horizontal-then-vertical blur steps of `step` texels on
    /// the 2-D texture (RGBA16F when colour is set, else R32F), in place.
    static void blur(Rasterine::GL& gl, unsigned texture, int width, int height, int iterations, float step,
                     bool colour, bool preserveEnergy);
    /// Turns the square 2-D texture into its summed-area table in place
    /// (texel (x, y) becomes the sum of every texel at or below and left of
    /// it); answers the passes drawn: ceil(log2 size) along each axis. The
    /// texture is left with linear filtering and clamped to its edge.
    static int summedAreaTable(Rasterine::GL& gl, unsigned texture, int size);
    /// A quad of the rectangle (x, y, width, height) with texture
    /// coordinates inset by (du, dv) on texture unit `unit`, drawn from a
    /// buffer object; without a buffer object it says so on standard error
    /// and draws nothing.
    static void drawRect(Rasterine::GL& gl, double x, double y, double width, double height, int unit = 0,
                         double du = 0, double dv = 0);
    /// The same quad through four corners, in order, p0 taking the texture
    /// coordinate (du, dv), p1 (1 − du, dv), p2 (1 − du, 1 − dv) and p3
    /// (du, 1 − dv).
    static void drawRect(Rasterine::GL& gl, const KWVector2<double>& p0, const KWVector2<double>& p1,
                         const KWVector2<double>& p2, const KWVector2<double>& p3, int unit = 0, double du = 0,
                         double dv = 0);
    /// drawRect with the same texture coordinates on a second unit too (a
    /// colour and its depth texture read texel for texel).
    static void drawRectWithDepthTexture(Rasterine::GL& gl, double x, double y, double width, double height,
                                         int unit, int secondUnit, double du = 0, double dv = 0);
    static void drawRectWithDepthTexture(Rasterine::GL& gl, const KWVector2<double>& p0,
                                         const KWVector2<double>& p1, const KWVector2<double>& p2,
                                         const KWVector2<double>& p3, int unit, int secondUnit, double du = 0,
                                         double dv = 0);

    /// The normals of a height map: the map wrapped by mirroring, the
    /// weighted luminance's Sobel gradient at the strength (inverted on
    /// request), cropped to (0, 0, width, height).
    static NBRef<NBNode> createBumpMapFromHeightMap(const NBRef<NBNode>& heightMap, int width, int height,
                                                    float strength, bool invert, const float weights[3]);
    /// The unit normals of an encoded normal map, x and y negated on request.
    static NBRef<NBNode> createBumpMapFromNormalMap(const NBRef<NBNode>& normalMap, bool invert);
    /// The first and second LEAN maps of a bump (normal) map.
    static NBRef<NBNode> createLean1MapFromBumpMap(const NBRef<NBNode>& bumpMap);
    static NBRef<NBNode> createLean2MapFromBumpMap(const NBRef<NBNode>& bumpMap);

    /// The GL name of the jitter texture of the current context's virtual
    /// screen (and share group): 256 × 256 RGBA32F texels, each a random unit direction and a
    /// random number in [0, 1], filtered linearly. Made once per virtual
    /// screen and share group and kept for the life of the process.
    static unsigned getJitterTexture(Rasterine::GL& gl);
    /// The texels of the jitter texture, row by row (four floats each).
    static const std::vector<float>& jitterTexels();

    static constexpr int kJitterSize = 256;

    /// The box around every solid below scene (the scene's own transform
    /// included) under m; empty when there is none.
    static KWBox<double> getBoundsOfGeometry(VxSceneObject* scene,
                                             const KWMatrix44Tmpl<double>& m = KWMatrix44Tmpl<double>());
};
