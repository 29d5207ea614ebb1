#pragma once

#include <nimbrel/NimbrelExport.h>
#include <nimbrel/core/NBRenderer.h>

#include <cstddef>
#include <cstdint>
#include <memory>

class NBNode;
class NBPage;

namespace Rasterine {
class Context;
using ContextPtr = std::shared_ptr<Context>;
} // namespace Rasterine

/// The GL renderer: plans the graph like the CPU renderer (NBGraphPlan),
/// then renders every needed node once, inputs first, into a page: a
/// framebuffer texture covering the node's needed region cut to its domain,
/// in the format of kNBOptionIntermediateFormat (27 RGBA float, 26 RGBA half, 23 RGBA8). The
/// node's GLSL program draws one quad over the page with its inputs bound
/// to texture units 0, 1, ... as 2-D textures read in normalised
/// coordinates (property 42 is 0); texels outside an input's page read as
/// transparent. Nodes with a page renderer of their own (multi-pass blurs,
/// bitmap uploads) draw the page themselves; a node with no GL side at all
/// runs its tile path on the page's pixels.
///
/// A page with a side above kNBOptionPageSize (largest page side, default 2048; the
/// device's largest texture when higher or unset) is drawn as tiles of that
/// side (at most half the largest texture), each with its own region of
/// interest: a reader's tile gets what it reads of the input gathered into
/// one texture across the seams. A bitmap output is assembled from its
/// tiles; a texture output is one texture and fails (status 2) beyond the
/// largest texture.
///
/// Output goes into an `NBBitmap` (location 1) or into a new GL texture
/// (location 3) that the caller then owns: `GetOwnership` answers 0 for it,
/// and `Rasterine::TextureHandle::wrap(...).takeOwnershipOfTexture()` in
/// the renderer's context makes it the caller's handle.
///
/// The renderer works in its context (the one given, or when none was given
/// the context current on the calling thread, or the thread's own context).
/// One render at a time per renderer (a second caller waits); the
/// renderer's own mutex (`GetMutex`) is not held while rendering, so an
/// abort (kNBOptionStatus) can be asked for under it from another thread and is
/// seen between pages.
class NB_EXPORT NBGLRenderer : public NBRenderer {
public:
    /// A renderer on `context`; null: whatever context is current when it
    /// renders (the thread's own context when none is).
    explicit NBGLRenderer(Rasterine::ContextPtr context = nullptr);
    ~NBGLRenderer() override;

    int RenderNode(NBRendererOutput& output) override;
    /// 13 -> 0, 19 -> the output format, 41 -> 0 (edge nodes take the GL
    /// texture path), 42 -> 0 (inputs are 2-D textures in normalised
    /// coordinates).
    int GetProperty(int property) const override;
    /// Edge nodes are not drawn on GL: the crop takes the rasterizer path.
    bool SupportsEdgeNodes() const override;

    /// The context the renderer draws in on the calling thread: the one it
    /// was given, else the thread's current context, else the thread's own
    /// context once it has one (null before).
    Rasterine::Context* GetCurrentContext() const;
    /// The renderer's name ("GL").
    const char* GetName() const { return "GL"; }
    /// 1 while the renderer owns the texture (deletes it when the last
    /// reference goes), 0 once it belongs to the caller (every texture
    /// handed out by a location-3 render), -1 for no texture.
    int GetOwnership(const NBGLTexture* texture) const;
    /// Capability of a format (4: renderable and filterable), 0 when the
    /// renderer cannot keep pages in it.
    int GetFormatCaps(NBFormat format) const;
    /// The texture memory the renderer may use, in megabytes; 0 while the
    /// device does not say (Mesa's software rasteriser does not).
    int GetMaxTextureMemory() const;
    /// Sets the figure `GetMaxTextureMemory` answers.
    void SetMaxTextureMemory(int megabytes);
    /// The virtual screen the renderer draws on.
    int GetVirtualScreen() const;
    /// The primary virtual screen (always 0: one graphics device).
    static int GetPrimaryVScreen() { return 0; }

    /// Pages rendered by the last `RenderNode` and how many of them drew
    /// with a program, drew themselves, or fell back to the tile path; a
    /// page split into tiles counts once per tile drawn, and `splitPages`
    /// counts the pages that were split. `keptPagesUsed` counts the pages
    /// taken from the page cache instead of drawn, `keptPagesMade` the pages
    /// drawn and put in it.
    struct Stats {
        int pages = 0;
        int programPages = 0;
        int selfDrawnPages = 0;
        int tilePathPages = 0;
        int splitPages = 0;
        int keptPagesUsed = 0;
        int keptPagesMade = 0;
    };
    Stats GetLastStats() const;

    /// The page cache: the page of a node whose graph holds only plain
    /// bitmap loaders, texture wraps and colour conversions (a still as the
    /// layer reads it, converted into the working space) is kept between
    /// renders under a hash of that graph, the bitmaps' pixels included, so
    /// that a still is uploaded and converted once; a changed still has
    /// another key and is drawn again. A kept page serves a later render in
    /// the same share group that needs no more of it and the same format.
    /// Past the byte limit the least recently used pages are freed first;
    /// 0 (the default) keeps nothing. The cache is emptied by a GL purge
    /// (RSPurgeAll: engine stop, memory pressure) and with the renderer.
    void SetPageCacheLimit(std::size_t bytes);
    std::size_t GetPageCacheLimit() const;
    struct PageCacheCounts {
        long hits = 0;      ///< lookups that found a page
        long misses = 0;    ///< lookups that did not
        long evictions = 0; ///< pages freed to stay within the limit
        std::size_t entries = 0;
        std::size_t bytes = 0; ///< GL memory of the kept pages
    };
    PageCacheCounts GetPageCacheCounts() const;
    /// Frees every kept page.
    void ClearPageCache();

    /// For a node's own `RenderPage`: draws the node's program over the
    /// page into a temporary texture of `format` (the page's target stands
    /// aside meanwhile), then copies the result into the page's target and
    /// releases the temporary one. 0, or -1 when the node has no program,
    /// the page no target, or a draw fails.
    static int DrawPageInFormat(NBNode& node, NBPage* page, NBFormat format);

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};
