#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxClipSet.h>
#include <Vantrix/VxDepthPeelInfo.h>
#include <Vantrix/VxDofInfo.h>
#include <Vantrix/VxMaterialFilter.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>
#include <rasterine/TextureHandle.h>

#include <cstdint>
#include <functional>
#include <vector>
#include <string>

namespace Rasterine {
class Framebuffer;
class GL;
}

class VxSceneObject;
class VxTextureCoordinator;

/// The settings a solid render hands to its painter's-mode compositor.
struct VX_EXPORT VxPaintersAlgorthimInfo {
    bool enabled = false;
    std::int32_t compositorSampleCount = 0;
};

/// Near and far fade planes of a solid render (two planes of four
/// coefficients and their fade distances).
struct VX_EXPORT VxClipFadeInfo {
    double values[12] = {};
};

/// The depth of field the solid renderer applies per tile: the camera's
/// settings, whether to apply them and the projection whose inverse turns
/// window depth into eye distance.
class VX_EXPORT VxSolidDofInfo : public VxDofInfo {
public:
    bool apply = false;
    KWMatrix44Tmpl<double> projection;
};

/// Parameters of `VxSolidRenderer::setRenderingParameter`.
enum SolidRendererParams : std::int32_t {
    kSolidRendererSampleCount = 0,    ///< uint32: multisample samples per pixel
    kSolidRendererSupersampling = 1,  ///< taken by the supersampling renderer
    kSolidRendererFilterKernel = 2,   ///< taken by the supersampling renderer
};

/// Draws a tree of renderer scene objects (groups, materials, lights and
/// solids) with OpenGL, cut into square tiles so that the intermediate
/// textures stay within the texture memory. The image-graph node that owns
/// it fills the public fields before each page. Used by one thread at a
/// time, the one whose context is current.
class VX_EXPORT VxSolidRenderer {
public:
    /// The layer textures of a depth-peeled pass are a fixed array of this
    /// size; the layer count never exceeds it.
    static constexpr int kMaxPeelLayers = 8;

    /// On the first construction in the process, finds (with the current
    /// context) the largest working sample count, the tile edge and whether
    /// cube maps can be seamless.
    /// @throws KWException when the process-wide values are still unknown and
    ///         no context is current.
    VxSolidRenderer();
    virtual ~VxSolidRenderer();
    VxSolidRenderer(const VxSolidRenderer&) = delete;
    VxSolidRenderer& operator=(const VxSolidRenderer&) = delete;

    /// Draws the scene. With tiling on, into the output: the output
    /// framebuffer when output to a framebuffer is on, else the framebuffer
    /// bound at the call, in its rectangle from (outputX, outputY) of width ×
    /// height pixels. The output is cut into as many columns and rows as
    /// tiles of `getTileSize` need, the tiles of equal size that just cover
    /// the output (what a last tile holds beyond it is not placed); each
    /// tile is drawn with its padding into a framebuffer
    /// of its own (multisampled with a sample count above 1) and placed by
    /// `drawTile`. With tiling off the scene is drawn once, as it stands,
    /// straight into the framebuffer bound at the call (its colour and depth
    /// cleared first, the viewport over width × height): no peeling, no
    /// lighting in passes, no depth of field, no multisampling and no metric
    /// sample; that framebuffer needs a depth buffer for the depth test.
    /// Leaves the framebuffer binding, viewport and the projection and
    /// model-view matrices as it found them, also when the drawing throws:
    /// the exception then goes on to the caller.
    virtual void renderScene(Rasterine::GL& gl, VxSceneObject* scene, VxTextureCoordinator* coordinator, int width,
                             int height);
    /// Parameter 0 (a uint32) sets the sample count, lowered to the largest
    /// working count; a null value is reported on standard error and changes
    /// nothing; other parameters are left to subclasses.
    virtual void setRenderingParameter(SolidRendererParams params, const void* value);
    /// The size of the depth textures of a padded tile: the padded size.
    virtual void getFullSizePaddedTileSize(std::uint32_t paddedWidth, std::uint32_t paddedHeight,
                                           std::uint32_t& outWidth, std::uint32_t& outHeight) const;
    /// Clears the tile, sets the viewport to the padded tile and loads the
    /// tile's projection (see `tileProjection`) and the model-view matrix,
    /// both into GL and into the context's material uniforms.
    virtual void setupTile(Rasterine::GL& gl, int x, int y, int tileWidth, int tileHeight, int fullWidth,
                           int fullHeight, int padding);

    /// One tile of renderScene into the bound framebuffer: `setupTile` while
    /// `setUpTile` is on (else the caller has set the viewport, the GL
    /// projection and model-view and the material uniforms), the blending of
    /// the blend mode, the winding and culling, then the scene drawer with
    /// the GL viewport and projection as they stand.
    virtual void renderTile(Rasterine::GL& gl, VxSceneObject* scene, VxTextureCoordinator* coordinator, int x,
                            int y, int tileWidth, int tileHeight, int fullWidth, int fullHeight);
    /// Stores each plane i of the clip set in the current context's uniform
    /// data under the uniform of clip plane i, for the shading programs'
    /// clip: negated, (−a, −b, −c, −d), since the programs keep the side
    /// where the product is at most 0 and the set the side where it is at
    /// least 0.
    void setupClipPlanes(VxSceneObject* root, const VxClipSet& clipSet) const;
    /// Sets the uniforms of each material filter i at its position i in the
    /// current context.
    /// @throws KWNullPointerException for a null filter.
    void setupFilters();
    /// Places a finished tile: the texture of tile (x, y) with its padding
    /// (tileWidth + 2 × padding by tileHeight + 2 × padding texels) drawn,
    /// linearly filtered and clamped to its edge, over the tile's place in
    /// a fullWidth × fullHeight viewport at (outputX, outputY) of the bound
    /// framebuffer, the padding cut off. Blending, depth test and culling
    /// off, no program; leaves the projection and model-view matrices
    /// identity and the texture unbound.
    virtual void drawTile(Rasterine::GL& gl, int fullWidth, int fullHeight, int x, int y, int tileWidth,
                          int tileHeight, unsigned texture);
    /// The largest tile for an output size: the process-wide tile edge.
    virtual void getTileSize(std::uint32_t width, std::uint32_t height, std::uint32_t& outWidth,
                             std::uint32_t& outHeight) const;
    /// Blurs a placed tile (its colour at the output's resolution, `width` ×
    /// `height` with the padding) by the depth of field and the drawn tile's
    /// depth texture; renderScene calls it for every tile while `dof.apply`
    /// is set (for each layer of a peeled pass too, that layer brought to
    /// the output's resolution by downsampleTile first).
    virtual void depthBlur(Rasterine::GL& gl, const VxSolidDofInfo& dofInfo, unsigned colour, unsigned depth,
                           int width, int height);
    /// The texture of a drawn tile to place in the output: the padded tile
    /// (tileWidth + 2 × padding by tileHeight + 2 × padding) at the output's
    /// resolution. The base places what it drew.
    virtual Rasterine::TextureHandle downsampleTile(Rasterine::GL& gl, const Rasterine::TextureHandle& drawn,
                                                int tileWidth, int tileHeight);
    /// A length of the output in pixels of the drawn tiles: itself here.
    virtual int tileScale(int length) const { return length; }
    /// Whether the scene must be lit in passes (the texture units or the
    /// programs' limits decide).
    virtual bool needsMultipass(VxSceneObject* scene, bool peeling);

    /// What the last renderScene did.
    struct Statistics {
        int tiles = 0;
        int drawn = 0;
        int skipped = 0;
        bool multisampled = false;
        int depthBlurs = 0;
        /// Lighting passes per tile: 1, or 2n + 1 for n light groups.
        int passes = 0;
        /// Depth-peeled layers per pass; 0 without peeling.
        int peelLayers = 0;
    };

    /// The kept samples of a renderer metric of the process (`KWMetric`),
    /// oldest first: each tiled render adds 1 to "multipass" when it lit in
    /// passes, else 0, and 1 to "transp" when it peeled, else 0. Both are
    /// registered with the display range -0.5 to 1.5 when the library loads.
    static std::vector<double> metricSamples(const std::string& name);
    static void addMetricSample(const std::string& name, double value);
    const Statistics& statistics() const { return stats; }

    /// Asked between the draws of renderScene (tiles, passes, peeled layers
    /// and the bands of the depth-of-field gather): true when the render
    /// is given up. renderScene then draws no more and returns. Empty:
    /// nothing stops it.
    std::function<bool()> stopRequested;
    /// The last renderScene stopped early: what it drew is incomplete.
    bool wasStopped() const { return stopped; }

    /// The projection that makes tile (x, y) plus its padding fill the
    /// viewport of a tile render.
    KWMatrix44Tmpl<double> tileProjection(int x, int y, int tileWidth, int tileHeight, int fullWidth,
                                          int fullHeight, int padding) const;
    /// Columns and rows of tiles that cover the output.
    static void tileCounts(std::uint32_t width, std::uint32_t height, std::uint32_t tileWidth,
                           std::uint32_t tileHeight, std::uint32_t& columns, std::uint32_t& rows);

    /// The transparency decision of a render: `transparency` is the scene's
    /// (0 none, 1 transparent texels, 2 uniform transparency only), raised
    /// to 1 when the coordinator saw a texture with transparent texels. With
    /// more than one transparency layer allowed, 1 peels that many layers, 2
    /// turns painter's mode on (for this and later renders) with no peeling,
    /// and 0 peels nothing; otherwise the layer count keeps its value.
    void applyTransparency(int transparency, bool anyTextureWithTransparency);
    /// The transparency decision for a scene (`VxSolidUtils::
    /// anyTransparencyInScene` and the coordinator's texture flag), then one
    /// sample of the "transp" metric: 1 when the render peels, else 0.
    void setupTransparency(Rasterine::GL& gl, VxSceneObject* scene, VxTextureCoordinator* coordinator);
    /// Draws a tile into the multisampled framebuffer and resolves its
    /// colour into `colour` (and its depth into `depth` when the depth of
    /// field applies or `resolveDepth` is set) through `resolve`.
    void renderMultisampleTile(Rasterine::GL& gl, VxSceneObject* scene, VxTextureCoordinator* coordinator,
                               Rasterine::Framebuffer& multisampled, Rasterine::Framebuffer& resolve,
                               int x, int y, int tileWidth, int tileHeight, int width, int height, int fullWidth,
                               int fullHeight, const Rasterine::TextureHandle& colour,
                               const Rasterine::TextureHandle& depth, bool resolveDepth);
    /// Draws a tile straight into `colour` with `depth` as its depth buffer;
    /// while peeling, the peel sampler reads `peelTexture` (the depth of the
    /// layer before).
    void renderNonMultisampleTile(Rasterine::GL& gl, VxSceneObject* scene, VxTextureCoordinator* coordinator,
                                  Rasterine::Framebuffer& framebuffer, int x, int y, int tileWidth,
                                  int tileHeight, int fullWidth, int fullHeight, const Rasterine::TextureHandle& colour,
                                  const Rasterine::TextureHandle& depth, unsigned peelTexture, bool peeling);

    void setProjectionMatrix(const KWMatrix44Tmpl<double>& m);
    void setModelViewMatrix(const KWMatrix44Tmpl<double>& m);
    void setInverseViewMatrix(const KWMatrix44Tmpl<double>& m);
    void setShouldTile(bool on) { shouldTile = on; }
    /// Clamped to 0 … kMaxPeelLayers.
    void setMaxTransparencyLayers(int layers);
    void setOutputToFbo(bool on) { outputToFbo = on; }
    void setOutputFbo(std::uint32_t name) { outputFbo = name; }
    void setIsolatedGroupToRender(std::int64_t group) { isolatedGroup = group; }
    bool outputsToFbo() const { return outputToFbo; }

    /// Whether depth-peeling is on for the current settings: two layers or
    /// more outside a shadow-caster pass.
    bool peeling() const { return depthPeel.count >= 2 && passKind != 1; }

    /// Which faces a tile culls: in a shadow-generation pass the front faces
    /// when cull front faces is set, else the back faces; none while peeling
    /// or in blend mode 8 (painter's mode culls back faces); back faces
    /// otherwise.
    enum class Culling { None, Front, Back };
    Culling cullingFor() const;
    /// Whether the drawer draws every object with one material: a shadow
    /// caster pass (pass kind 1) that neither peels nor paints back to
    /// front, and every shadow-generation pass.
    bool singleMaterialModeFor() const;
    /// Whether front faces wind clockwise for a projection and model-view:
    /// a mirrored view (positive determinant of the two upper-left blocks,
    /// the projection scaled by its fourth row's length) flips them, and a
    /// shadow-generation pass flips them again.
    static bool frontFacesClockwise(const KWMatrix44Tmpl<double>& projection, const KWMatrix44Tmpl<double>& modelView,
                                    bool shadowPass);

    // ---- process-wide values, fixed on the first construction ----
    /// The largest multisample count that makes a complete tile framebuffer.
    static std::int32_t maxSamples();
    /// The tile edge in pixels (128 … 1024).
    static std::int32_t tileSize();
    /// Whether the context offers seamless cube maps.
    static bool seamlessCubeMapAvailable();
    /// The tile edge for a texture budget in bytes and a sample count: the
    /// largest power of two whose square of tile pixels (20 bytes a sample
    /// plus 36) fits, within 128 … 1024; 128 when there is no budget.
    static std::int32_t tileSizeForBudget(std::int64_t budgetBytes, std::int32_t samples);
    /// Half the texture memory less 50 MB, for a memory of `megabytes`
    /// (rounded down to an even number); negative when it does not exceed
    /// 50 MB.
    static std::int64_t textureBudgetForMemory(std::uint64_t megabytes);
    /// Lowers `samples` until a `size` × `size` framebuffer of a multisample
    /// RGBA16F colour and 32-bit depth renderbuffer is complete; an
    /// unexpected status (or a GL error) is reported on standard error and
    /// keeps the count reached. Needs a current context.
    static std::int32_t probeWorkingSamples(Rasterine::GL& gl, std::int32_t samples, std::int32_t size);

    // ---- settings, in the order the node fills them ----
    KWMatrix44Tmpl<double> projectionMatrix;
    KWMatrix44Tmpl<double> modelViewMatrix;
    KWMatrix44Tmpl<double> inverseViewMatrix;
    bool shouldTile = true;
    std::uint32_t tilePadding = 0;
    double clearColor[4] = {0, 0, 0, 0};
    bool setUpTile = true;
    std::uint32_t sampleCount = 0;
    std::int32_t maxTransparencyLayers = 5;
    std::int32_t passKind = 0;
    bool outputToFbo = false;
    std::uint32_t outputFbo = 0;
    bool shadowGenerationPass = false;
    bool cullFrontFaces = false;
    bool seamlessCubeMaps;
    bool reflectionPass = false;
    VxClipSet clipSet;
    std::int64_t isolatedGroup = -1;
    VxPaintersAlgorthimInfo painters;
    KWArray<KWPtr<VxMaterialFilter>> materialFilters;
    VxDepthPeelInfo depthPeel;
    VxSolidDofInfo dof;
    std::int32_t blendMode = 0;
    VxClipFadeInfo fadePlanes;
    /// Where the output rectangle starts in the output framebuffer.
    int outputX = 0;
    int outputY = 0;

protected:
    /// The scene drawer's pass over the bound tile: its projection and
    /// viewport are the tile's, as GL holds them.
    void drawScene(VxSceneObject* scene, VxTextureCoordinator* coordinator, const KWMatrix44Tmpl<double>& projection,
                   const int viewport[4]);
    void applyWinding(Rasterine::GL& gl, const KWMatrix44Tmpl<double>& projection) const;
    /// Asks stopRequested (once it answered true, no more): the render is
    /// to stop.
    bool shouldStop();
    Statistics stats;
    bool stopped = false;
};
