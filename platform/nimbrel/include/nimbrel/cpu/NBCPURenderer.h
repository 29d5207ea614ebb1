#pragma once

#include <nimbrel/NimbrelExport.h>
#include <nimbrel/core/NBRenderer.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <memory>

class NBWorkerPool;

/// The processor renderer: plans the graph (NBGraphPlan), then renders each
/// needed node once, inputs first, in tiles of kTileSize x kTileSize pixels
/// spread over a pool of worker threads (kNBOptionCores; 0 = GetWorkerCount). Tiles
/// of one node run at the same time, so `RenderTile` must only read its
/// node. Results are kept as float pixels (rounded through kNBOptionIntermediateFormat's
/// format when it is not 27) for the length of one render and freed once
/// their last reader is done. Output goes into an `NBBitmap` (buffer
/// location 1); a request for a GL texture fails with status 2.
///
/// Fused tiles (`SetFusedTiles`): a node whose only reader reads it at the
/// pixel it writes (`kNBFlagPointwise`) gets no result of its own; the
/// reader's tiles (kFusedTileSize x kFusedTileSize) compute it into a
/// scratch tile of the worker's own, then the reader, so a chain of
/// per-pixel nodes over transformed sources runs in one pass over the
/// output without whole intermediate results. Nodes that read neighbours
/// keep their inputs as results. Same pixels as without, whatever the
/// tiles and threads.
class NB_EXPORT NBCPURenderer : public NBRenderer {
public:
    static constexpr int kTileSize = 256;
    static constexpr int kFusedTileSize = 64;

    NBCPURenderer();
    ~NBCPURenderer() override;

    int RenderNode(NBRendererOutput& output) override;
    int SetOption(int option, int value) override;

    /// Runs fn(0) .. fn(count - 1) on the calling thread and the workers of
    /// the pool every processor renderer shares (frames rendered at once
    /// take its threads in turn); returns when all are done.
    void ParallelFor(int count, const std::function<void(int)>& fn);
    /// The most threads ParallelFor runs on at once, the calling one
    /// included: kNBOptionCores when set, else KWInfo::getWorkerCount (the
    /// processors the first asking thread may use, or PLEXA_THREADS); at
    /// most 256.
    int GetWorkerCount();

    /// Whether renders fuse per-pixel chains into tiles (see above); the
    /// default is on unless the environment's PLEXA_CPU_EXECUTOR is "plain"
    /// (the executor of whole results, node after node, kept as the
    /// reference). Fused renders also keep stills' converted results
    /// between renders (below).
    void SetFusedTiles(bool on) { _fused = on; }
    bool FusedTiles() const { return _fused; }
    /// The default of SetFusedTiles for new renderers of this process.
    static bool FusedByDefault();
    /// Runs fn(0) .. fn(count - 1) on at most `threads` of the tile threads
    /// the processor renderers of this process share (the caller among
    /// them), beside the tiles of renders under way, and returns when all
    /// have run: work of a frame outside its graph (its file's encoding).
    static void RunOnSharedThreads(int count, const std::function<void(int)>& fn, int threads);

    /// Results kept between the fused renders of every processor renderer
    /// of the process, at most `bytes` of pixels (0, the default: none):
    /// the result of a still's loader, edge extension and colour
    /// conversion, found again under a hash of that graph with the still's
    /// pixels, so that a still is converted once, not every frame. Only the
    /// part that may not be transparent is kept; a render copies it into
    /// the result it needs (the same pixels as computing it). The oldest
    /// go first past the limit.
    static void SetPageCacheLimit(std::size_t bytes);
    static std::size_t GetPageCacheLimit();
    struct PageCacheCounts {
        long hits = 0;
        long misses = 0;
        std::size_t entries = 0;
        std::size_t bytes = 0;
    };
    static PageCacheCounts GetPageCacheCounts();
    static void ClearPageCache();

    /// Result memory: blocks are kept between renders (page-aligned, reused
    /// by size) so a render does not fault fresh pages in every time. A
    /// block kept through a whole render without being taken is freed at
    /// its end: what is kept is the last render's working set, not every
    /// size a moving scene has ever asked for. A render that asks for less
    /// than a sixteenth of what is kept (a glyph's image drawn between two
    /// frames on the frame's renderer) frees nothing: the frame's blocks
    /// stay for the next frame.
    void* AllocateBuffer(std::size_t bytes);
    void FreeBuffer(void* p, std::size_t bytes);
    /// Frees the result memory kept between renders (a purge).
    void Purge();
    /// The bytes of result memory kept for the next render.
    std::size_t KeptBufferBytes();
    /// The most result memory this renderer has held at once (blocks in
    /// use and kept) since it was made or since ResetPeakBufferBytes: what a
    /// render's pages cost, counted by the renderer itself.
    std::size_t PeakBufferBytes();
    void ResetPeakBufferBytes();

private:
    /// Ends a render: frees the blocks no render took since the one before,
    /// unless the render was a small one beside what is kept.
    void AgeBuffers();

    struct KeptBlock {
        void* p = nullptr;
        std::uint64_t render = 0; // the render that gave it back
    };

    int _threads = 0; // GetWorkerCount once asked; 0 before
    std::mutex _blocksMutex;
    std::multimap<std::size_t, KeptBlock> _blocks;
    std::size_t _blockBytes = 0;
    std::unordered_map<void*, std::size_t> _out; // blocks handed out, by their real size
    std::size_t _usedBytes = 0; // the sum of _out
    std::size_t _peakBytes = 0; // the most of _usedBytes + _blockBytes
    std::uint64_t _renders = 0;
    std::size_t _askedThisRender = 0; // the block bytes asked for since the last AgeBuffers
    bool _fused = false;
};
