#pragma once

#include <Vantrix/VxSolidRenderer.h>

#include <rasterine/Program.h>
#include <rasterine/TextureHandle.h>

#include <cstdint>
#include <vector>

/// The solid renderer of the best quality: every tile is drawn at 1 to 8
/// times the output's resolution and filtered down, separably, with a box,
/// Gaussian or Lanczos-2 filter before it is placed. Multisampling stays off.
class VX_EXPORT VxSSAASolidRenderer : public VxSolidRenderer {
public:
    /// Weighted tap pairs of one separable pass, applied at ± (i + 0.5)
    /// source texels; the weights of a pass add up to 1/2.
    struct Taps {
        int count = 0;
        float weights[16] = {};
        /// Lanczos-2 at a factor of exactly 6 uses the fixed 24-tap program.
        bool fixed12 = false;
    };

    /// The general down-sampling pass: tap pairs from "weights", "xOffsets"
    /// and "yOffsets".
    class VX_EXPORT FilterProgram : public Rasterine::Program {
    public:
        FilterProgram();
        ~FilterProgram() override;
        std::string fragmentSource() const override;
        static Rasterine::ProgramHandle instance();
    };
    /// Lanczos-2 at factor 6 with its twelve weights built in, the taps at
    /// ± (i + 0.5) × "offset" worked out per vertex.
    class VX_EXPORT FilterProgram12 : public Rasterine::Program {
    public:
        FilterProgram12();
        ~FilterProgram12() override;
        std::string vertexSource() const override;
        std::string fragmentSource() const override;
        std::string varyingSource() const override;
        static Rasterine::ProgramHandle instance();
    };

    /// The minimum of "numSamples" tap pairs at ± "offsets" of a depth
    /// texture's red channel (1 beyond them): the nearest surface of a
    /// footprint.
    class VX_EXPORT DepthFilterProgram : public Rasterine::Program {
    public:
        DepthFilterProgram();
        ~DepthFilterProgram() override;
        std::string fragmentSource() const override;
        static Rasterine::ProgramHandle instance();
    };

    /// The twelve weights of FilterProgram12.
    static const float kFilter12Weights[12];

    VxSSAASolidRenderer();
    ~VxSSAASolidRenderer() override;

    /// Sample count: always 0. Factor (a float): 1 … 8, else "Invalid scale
    /// sent to ". Filter (a uint32): 0 box, 1 Gaussian, 2 Lanczos-2, else
    /// "Invalid filter sent to ". A null value: "Invalid object sent to ".
    /// A refused value leaves the setting as it was.
    void setRenderingParameter(SolidRendererParams params, const void* value) override;
    /// Each side: s = trunc(size × factor); ceil(s / factor) while s is at
    /// most 2048, else ceil((2048 − 2 × padding) / factor).
    void getTileSize(std::uint32_t width, std::uint32_t height, std::uint32_t& outWidth,
                     std::uint32_t& outHeight) const override;
    /// The padded tile at the supersampled size.
    void getFullSizePaddedTileSize(std::uint32_t paddedWidth, std::uint32_t paddedHeight, std::uint32_t& outWidth,
                                   std::uint32_t& outHeight) const override;
    /// The base's with the full size and padding supersampled.
    void setupTile(Rasterine::GL& gl, int x, int y, int tileWidth, int tileHeight, int fullWidth, int fullHeight,
                   int padding) override;
    /// The base's at the supersampled tile size.
    void renderTile(Rasterine::GL& gl, VxSceneObject* scene, VxTextureCoordinator* coordinator, int x, int y,
                    int tileWidth, int tileHeight, int fullWidth, int fullHeight) override;
    /// Filters the supersampled tile down, horizontally then vertically.
    Rasterine::TextureHandle downsampleTile(Rasterine::GL& gl, const Rasterine::TextureHandle& drawn, int tileWidth,
                                        int tileHeight) override;
    int tileScale(int length) const override { return static_cast<int>(length * factor); }
    /// The base's blur of the placed tile, with the supersampled depth
    /// reduced to the placed size by a minimum filter, across then down.
    void depthBlur(Rasterine::GL& gl, const VxSolidDofInfo& dofInfo, unsigned colour, unsigned depth, int width,
                   int height) override;
    /// A one-channel float texture of dstWidth × dstHeight, each texel the
    /// minimum depth of its footprint in `source` (srcWidth × srcHeight; one
    /// of the two sides equal), over trunc(factor) tap pairs.
    Rasterine::TextureHandle filterDepthTexture(Rasterine::GL& gl, unsigned source, int srcWidth, int srcHeight,
                                                int dstWidth, int dstHeight);

    /// The tile padding at the supersampled size.
    virtual std::uint32_t getSuperSampledTilePadding() const
    {
        return static_cast<std::uint32_t>(tilePadding * factor);
    }
    /// The cached colour texture of exactly that size, made on first use.
    Rasterine::TextureHandle getColorTexture(Rasterine::GL& gl, int width, int height);
    /// The taps of a pass for the filter and factor; `fixedAllowed` false
    /// works out the general weights also where the fixed program serves.
    static Taps filterTaps(std::int32_t filter, float factor, bool fixedAllowed = true);

    float factor = 2.0f;
    std::int32_t filter = 0;

private:
    /// One pass of the down-sampling, across or (`vertical`) down.
    Rasterine::TextureHandle filterTexture(Rasterine::GL& gl, const Rasterine::TextureHandle& source, int srcWidth,
                                           int srcHeight, int dstWidth, int dstHeight, bool vertical);

    std::vector<Rasterine::TextureHandle> colourTextures;
    /// The destination of a pass whose cached texture of its size is the
    /// one it reads.
    Rasterine::TextureHandle spareTexture;
};
