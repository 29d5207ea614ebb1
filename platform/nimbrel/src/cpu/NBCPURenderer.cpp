#include <nimbrel/cpu/NBCPURenderer.h>

#include <nimbrel/core/NBAbortTest.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBGraphPlan.h>
#include <nimbrel/core/NBLogger.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBTile.h>

#include "NBWorkerPool.h"
#include "gl/NBGLPageCache.h"
#include <kernwell/KWInfo.h>

#include <algorithm>
#include <bit>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

/// Pixels of one node's result for the length of a render.
struct CPUBuffer {
    NBRect rect;
    NBVec4f* pixels = nullptr;
    int stride = 0;
    void* owned = nullptr;
    std::size_t bytes = 0;
    NBCPURenderer* renderer = nullptr;

    CPUBuffer() = default;
    CPUBuffer(NBRect r, NBVec4f* p, int s) : rect(r), pixels(p), stride(s) {}
    CPUBuffer(const CPUBuffer&) = delete;
    CPUBuffer& operator=(const CPUBuffer&) = delete;
    ~CPUBuffer() { release(); }

    void release()
    {
        if (owned)
            renderer->FreeBuffer(owned, bytes);
        owned = nullptr;
        pixels = nullptr;
    }
};

// Address of pixel (x, y) of a buffer; the position may lie outside the
// buffer (a tile's origin for an input read elsewhere), so the address is
// formed without pointer arithmetic past the allocation.
const NBVec4f* cpuPixelAddress(const CPUBuffer& b, int x, int y)
{
    const std::intptr_t offset =
        (static_cast<std::intptr_t>(y - b.rect.y0) * b.stride + (x - b.rect.x0)) *
        static_cast<std::intptr_t>(sizeof(NBVec4f));
    return reinterpret_cast<const NBVec4f*>(reinterpret_cast<std::intptr_t>(b.pixels) + offset);
}

// Clears the part of the buffer outside `keep`.
void cpuClearOutside(CPUBuffer& b, NBRect keep)
{
    keep = NBRectIntersection(keep, b.rect);
    const std::size_t w = static_cast<std::size_t>(b.rect.x1 - b.rect.x0);
    for (int y = b.rect.y0; y < b.rect.y1; ++y) {
        NBVec4f* row = b.pixels + static_cast<long>(y - b.rect.y0) * b.stride;
        if (NBRectIsNull(keep) || y < keep.y0 || y >= keep.y1) {
            std::memset(static_cast<void*>(row), 0, w * sizeof(NBVec4f));
            continue;
        }
        std::memset(static_cast<void*>(row), 0, static_cast<std::size_t>(keep.x0 - b.rect.x0) * sizeof(NBVec4f));
        std::memset(static_cast<void*>(row + (keep.x1 - b.rect.x0)), 0,
                    static_cast<std::size_t>(b.rect.x1 - keep.x1) * sizeof(NBVec4f));
    }
}

inline float cpuQuantize(float v, NBFormat f)
{
    switch (f) {
    case kNBFormatRGBA8:
    case kNBFormatARGB8:
    case kNBFormatGray8:
        return std::nearbyint(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f;
    case kNBFormatRGBA16:
        return std::nearbyint(std::clamp(v, 0.0f, 1.0f) * 65535.0f) / 65535.0f;
    case kNBFormatRGBAHalf:
    case kNBFormatGrayHalf: {
        // The nearest half float (ties to even), beyond the largest one the
        // largest, on the float's bits: 11 significant bits, steps of 2^-24
        // below the smallest normal half.
        std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
        const std::uint32_t sign = bits & 0x80000000u, magnitude = bits & 0x7fffffffu;
        if (magnitude >= 0x7f800000u) // infinite or not a number
            return v;
        if (magnitude >= 0x477fe000u) // 65504 and above
            return std::bit_cast<float>(sign | 0x477fe000u);
        if (magnitude >= 0x38800000u) { // 2^-14 and above: drop 13 bits
            bits = magnitude + 0x0fffu + ((magnitude >> 13) & 1u);
            return std::bit_cast<float>(sign | (bits & ~0x1fffu));
        }
        const float tiny = std::nearbyint(std::bit_cast<float>(magnitude) * 16777216.0f) / 16777216.0f;
        return std::bit_cast<float>(sign | std::bit_cast<std::uint32_t>(tiny));
    }
    default:
        return v;
    }
}

// A source's own float pixels, when they hold all of `need`.
bool directPixels(NBNode* node, NBRect need, bool partial, NBRect* held, CPUBuffer* b)
{
    const NBVec4f* pixels = nullptr;
    int stride = 0;
    if (!node->GetDirectPixels(held, &pixels, &stride) || !pixels || (!partial && !NBRectContains(*held, need)))
        return false;
    b->rect = *held;
    b->pixels = const_cast<NBVec4f*>(pixels);
    b->stride = stride;
    return true;
}

/// Scratch tiles of one thread for fused renders, kept between tiles and
/// renders so that no tile allocates.
struct CPUFusedArena {
    std::vector<NBVec4f> pixels; // one tile per member of the group
    std::vector<NBVec4f> zero;   // one tile, always transparent
    std::vector<char> empty;     // per member: nothing of it in this tile
};

CPUFusedArena& cpuFusedArena()
{
    thread_local CPUFusedArena arena;
    return arena;
}

bool cpuFusedByDefault()
{
    const char* v = std::getenv("PLEXA_CPU_EXECUTOR");
    return !(v && std::strcmp(v, "plain") == 0);
}

/// Rounds a tile's results through the format its node keeps, the format
/// chosen once per tile so that the rows are plain loops.
template <NBFormat F>
void cpuQuantizeRows(NBVec4f* out, int stride, NBRect rect)
{
    const int n = 4 * (rect.x1 - rect.x0);
    for (int y = rect.y0; y < rect.y1; ++y) {
        float* row = reinterpret_cast<float*>(out + static_cast<long>(y - rect.y0) * stride);
        for (int i = 0; i < n; ++i)
            row[i] = cpuQuantize(row[i], F);
    }
}

void cpuQuantizeTile(NBVec4f* out, int stride, NBRect rect, NBFormat keep)
{
    switch (keep) {
    case kNBFormatRGBA8:
    case kNBFormatARGB8:
    case kNBFormatGray8:
        cpuQuantizeRows<kNBFormatRGBA8>(out, stride, rect);
        break;
    case kNBFormatRGBA16:
        cpuQuantizeRows<kNBFormatRGBA16>(out, stride, rect);
        break;
    case kNBFormatRGBAHalf:
    case kNBFormatGrayHalf:
        cpuQuantizeRows<kNBFormatRGBAHalf>(out, stride, rect);
        break;
    default:
        break;
    }
}

/// A result kept between renders: its pixels over `rect`, as rounded to
/// `format`.
struct CPUKeptPage {
    NBRect rect;
    NBFormat format = kNBFormatRGBAFloat;
    std::vector<NBVec4f> px;
};

/// The process's kept results, newest first. Thread-safe; a page found
/// stays valid for its holder after it is let go.
class CPUPageCache {
public:
    void setLimit(std::size_t bytes)
    {
        std::lock_guard lock(_mutex);
        _limit = bytes;
        evictLocked();
    }
    std::size_t limit() const
    {
        std::lock_guard lock(_mutex);
        return _limit;
    }
    std::shared_ptr<const CPUKeptPage> find(const KWHash128& hash, NBRect rect, NBFormat format)
    {
        std::lock_guard lock(_mutex);
        auto it = _index.find(hash);
        if (it == _index.end() || it->second->second->format != format ||
            !NBRectContains(it->second->second->rect, rect)) {
            ++_counts.misses;
            return nullptr;
        }
        _entries.splice(_entries.begin(), _entries, it->second);
        ++_counts.hits;
        return it->second->second;
    }
    void store(const KWHash128& hash, std::shared_ptr<const CPUKeptPage> page)
    {
        const std::size_t bytes = page->px.size() * sizeof(NBVec4f);
        std::lock_guard lock(_mutex);
        if (bytes > _limit)
            return;
        if (auto it = _index.find(hash); it != _index.end()) {
            _bytes -= it->second->second->px.size() * sizeof(NBVec4f);
            _entries.erase(it->second);
            _index.erase(it);
        }
        _entries.emplace_front(hash, std::move(page));
        _index[hash] = _entries.begin();
        _bytes += bytes;
        evictLocked();
    }
    void clear()
    {
        std::lock_guard lock(_mutex);
        _entries.clear();
        _index.clear();
        _bytes = 0;
    }
    NBCPURenderer::PageCacheCounts counts() const
    {
        std::lock_guard lock(_mutex);
        NBCPURenderer::PageCacheCounts c = _counts;
        c.entries = _entries.size();
        c.bytes = _bytes;
        return c;
    }

private:
    void evictLocked()
    {
        while (_bytes > _limit && !_entries.empty()) {
            _bytes -= _entries.back().second->px.size() * sizeof(NBVec4f);
            _index.erase(_entries.back().first);
            _entries.pop_back();
        }
    }

    mutable std::mutex _mutex;
    std::list<std::pair<KWHash128, std::shared_ptr<const CPUKeptPage>>> _entries;
    std::unordered_map<KWHash128, decltype(_entries)::iterator> _index;
    std::size_t _limit = 0;
    std::size_t _bytes = 0;
    NBCPURenderer::PageCacheCounts _counts;
};

CPUPageCache& cpuPageCache()
{
    static CPUPageCache* cache = new CPUPageCache; // outlives every renderer
    return *cache;
}

} // namespace

void NBCPURenderer::SetPageCacheLimit(std::size_t bytes) { cpuPageCache().setLimit(bytes); }
std::size_t NBCPURenderer::GetPageCacheLimit() { return cpuPageCache().limit(); }
NBCPURenderer::PageCacheCounts NBCPURenderer::GetPageCacheCounts() { return cpuPageCache().counts(); }
void NBCPURenderer::ClearPageCache() { cpuPageCache().clear(); }
bool NBCPURenderer::FusedByDefault() { return cpuFusedByDefault(); }

void NBCPURenderer::RunOnSharedThreads(int count, const std::function<void(int)>& fn, int threads)
{
    NBWorkerPool::Shared().Run(count, fn, std::max(1, threads));
}

NBCPURenderer::NBCPURenderer() : _fused(cpuFusedByDefault())
{
    SetOption(kNBOptionSoftwareMode, 1);
}

NBCPURenderer::~NBCPURenderer()
{
    for (auto& [bytes, block] : _blocks)
        std::free(block.p);
}

namespace {

// Blocks kept between renders, at most this many bytes in all.
constexpr std::size_t kKeptBlockBytes = std::size_t(256) << 20;

std::size_t cpuBlockSize(std::size_t bytes) { return (bytes + 4095) / 4096 * 4096; }

} // namespace

void* NBCPURenderer::AllocateBuffer(std::size_t bytes)
{
    const std::size_t size = cpuBlockSize(bytes);
    {
        std::lock_guard lock(_blocksMutex);
        _askedThisRender += size;
        // The smallest kept block that fits, if it is not much larger.
        auto it = _blocks.lower_bound(size);
        if (it != _blocks.end() && it->first <= size + size / 4) {
            void* p = it->second.p;
            _blockBytes -= it->first;
            _usedBytes += it->first;
            _out.emplace(p, it->first);
            _blocks.erase(it);
            return p;
        }
    }
    void* p = std::aligned_alloc(4096, size);
    if (!p)
        throw std::bad_alloc();
    std::lock_guard lock(_blocksMutex);
    _usedBytes += size;
    _out.emplace(p, size);
    _peakBytes = std::max(_peakBytes, _usedBytes + _blockBytes);
    return p;
}

std::size_t NBCPURenderer::PeakBufferBytes()
{
    std::lock_guard lock(_blocksMutex);
    return _peakBytes;
}

void NBCPURenderer::ResetPeakBufferBytes()
{
    std::lock_guard lock(_blocksMutex);
    _peakBytes = _usedBytes + _blockBytes;
}

void NBCPURenderer::Purge()
{
    std::lock_guard lock(_blocksMutex);
    for (auto& [bytes, block] : _blocks)
        std::free(block.p);
    _blocks.clear();
    _blockBytes = 0;
}

std::size_t NBCPURenderer::KeptBufferBytes()
{
    std::lock_guard lock(_blocksMutex);
    return _blockBytes;
}

void NBCPURenderer::AgeBuffers()
{
    std::lock_guard lock(_blocksMutex);
    const std::size_t asked = std::exchange(_askedThisRender, 0);
    if (asked < _blockBytes / 16)
        return; // a small render beside the kept working set
    for (auto it = _blocks.begin(); it != _blocks.end();) {
        if (it->second.render < _renders) {
            std::free(it->second.p);
            _blockBytes -= it->first;
            it = _blocks.erase(it);
        } else {
            ++it;
        }
    }
    ++_renders;
}

void NBCPURenderer::FreeBuffer(void* p, std::size_t bytes)
{
    std::size_t size = cpuBlockSize(bytes);
    std::lock_guard lock(_blocksMutex);
    // A reused block may be larger than asked for: it goes back under its
    // own size, so that the kept bytes are what is held.
    if (const auto it = _out.find(p); it != _out.end()) {
        size = it->second;
        _usedBytes -= size;
        _out.erase(it);
    }
    if (_blockBytes + size > kKeptBlockBytes) {
        std::free(p);
        return;
    }
    _blocks.emplace(size, KeptBlock{p, _renders});
    _blockBytes += size;
}

int NBCPURenderer::SetOption(int option, int value)
{
    if (option == kNBOptionCores && value != GetOption(kNBOptionCores))
        _threads = 0;
    return NBRenderer::SetOption(option, value);
}

void NBCPURenderer::ParallelFor(int count, const std::function<void(int)>& fn)
{
    NBWorkerPool::Shared().Run(count, fn, GetWorkerCount());
}

int NBCPURenderer::GetWorkerCount()
{
    if (_threads <= 0) {
        int threads = GetOption(kNBOptionCores);
        if (threads <= 0)
            threads = KWInfo::getWorkerCount();
        _threads = std::clamp(threads, 1, 256);
    }
    return _threads;
}

int NBCPURenderer::RenderNode(NBRendererOutput& out)
{
    using Clock = std::chrono::steady_clock;
    SetStatus(0);
    // The requester's own abort test (a render no queue job cancels), asked
    // on the tile threads too.
    int (*const outsideAbort)() = NBAbortTestScope::current();
    const auto aborted = [this, outsideAbort] { return AbortRequested() || (outsideAbort && outsideAbort() != 0); };
    if (aborted()) {
        SetStatus(1);
        return 1;
    }
    if (out.location != kNBBufferMainMemory) {
        SetStatus(2);
        return 2;
    }
    const NBRect rect = NBRectCanonical(out.rect);
    if (!out.bitmap)
        out.bitmap = NBMakeRef<NBBitmap>(rect, out.format);
    NBBitmap& dest = *out.bitmap;

    // Runs after the render's buffers have been given back.
    struct AgeAtEnd {
        NBCPURenderer* renderer;
        ~AgeAtEnd() { renderer->AgeBuffers(); }
    } ageAtEnd{this};
    int status = 0;
    try {
        NBGraphPlan plan(this, out.node.get(), rect);
        const auto& entries = plan.Entries();
        NBLogger& log = GetLogger();
        if (log.getLevel("graph") >= 2 && out.node)
            log.log("graph", 2, PrintTree(out.node.get()));

        const NBFormat inter = static_cast<NBFormat>(GetOption(kNBOptionIntermediateFormat));
        std::vector<CPUBuffer> buffers(entries.size());
        std::vector<int> readers(entries.size(), 0);
        // Whether every reader of a node checks its reads against the
        // region held: then a source's own pixels serve even when they hold
        // less than was asked.
        std::vector<char> checkedReaders(entries.size(), 1);
        for (const auto& e : entries)
            for (int j : e.inputs)
                if (j >= 0) {
                    ++readers[static_cast<std::size_t>(j)];
                    if (!(e.node->GetFlags(-1) & kNBFlagCheckedReads))
                        checkedReaders[static_cast<std::size_t>(j)] = 0;
                }

        // Kept results (fused renders): a node whose whole graph is a still
        // and its conversions has a key; the keyed nodes read by others
        // are kept, and what only a kept result found reads is not
        // rendered.
        std::vector<std::optional<nbgl::PageCache::Key>> keys(entries.size());
        std::vector<std::shared_ptr<const CPUKeptPage>> kept(entries.size());
        std::vector<char> keepResult(entries.size(), 0);
        std::vector<NBRect> keptRect(entries.size(), NBRectNull());
        // Kept results with a key their maker gave, kept whole.
        std::vector<char> keptWhole(entries.size(), 0);
        std::vector<char> needed(entries.size(), 1);
        if (_fused && cpuPageCache().limit() > 0) {
            for (std::size_t k = 0; k < entries.size(); ++k) {
                if ((keys[k] = nbgl::PageCache::GivenKeyOf(entries[k].node))) {
                    keptWhole[k] = 1;
                    continue;
                }
                std::vector<std::optional<nbgl::PageCache::Key>> in;
                bool pure = true;
                for (int j : entries[k].inputs) {
                    if (j >= 0 && !keys[static_cast<std::size_t>(j)])
                        pure = false;
                    in.push_back(j >= 0 ? keys[static_cast<std::size_t>(j)] : std::nullopt);
                }
                if (pure)
                    keys[k] = nbgl::PageCache::KeyOf(entries[k].node, this, in);
            }
            std::vector<char> readByOther(entries.size(), 0);
            for (std::size_t k = 0; k < entries.size(); ++k)
                for (int j : entries[k].inputs)
                    if (j >= 0 && !keys[k])
                        readByOther[static_cast<std::size_t>(j)] = 1;
            for (std::size_t k = 0; k < entries.size(); ++k) {
                const NBRect work = NBRectIntersection(entries[k].need, entries[k].dod);
                if (!keys[k] || !readByOther[k] || static_cast<int>(k) == plan.Root() || NBRectIsNull(work))
                    continue;
                const NBRect support = NBRectIntersection(keys[k]->support, entries[k].dod);
                // A kept result with a given key is kept whole, whatever
                // part of it this render reads.
                const NBRect visible = keptWhole[k] ? support : NBRectIntersection(work, support);
                if (NBRectIsUnbounded(support) || NBRectIsNull(visible))
                    continue;
                keepResult[k] = 1;
                keptRect[k] = visible;
                kept[k] = cpuPageCache().find(keys[k]->hash, visible, entries[k].node->IntermediateFormat(inter));
            }
            needed.assign(entries.size(), 0);
            if (plan.Root() >= 0)
                needed[static_cast<std::size_t>(plan.Root())] = 1;
            for (std::size_t k = entries.size(); k-- > 0;)
                if (needed[k] && !kept[k])
                    for (int j : entries[k].inputs)
                        if (j >= 0)
                            needed[static_cast<std::size_t>(j)] = 1;
        }

        // Fused tiles: the reader whose tiles compute a node (-1: the node
        // has a result of its own), each group's members (in plan order,
        // under their group's last reader) and each member's scratch tile.
        std::vector<int> fusedInto(entries.size(), -1);
        std::vector<std::vector<int>> members(entries.size());
        std::vector<int> slot(entries.size(), -1);
        if (_fused) {
            for (std::size_t r = 0; r < entries.size(); ++r) {
                const auto& e = entries[r];
                const unsigned flags = e.node->GetFlags(-1);
                if (!(flags & kNBFlagPointwise) || (flags & kNBFlagKeepPage) || NBRectIsNull(e.need))
                    continue;
                for (int j : e.inputs) {
                    if (j < 0 || j == plan.Root() || readers[static_cast<std::size_t>(j)] != 1)
                        continue;
                    const auto& in = entries[static_cast<std::size_t>(j)];
                    if (NBRectIsNull(in.need) || (in.node->GetFlags(-1) & kNBFlagKeepPage) ||
                        keepResult[static_cast<std::size_t>(j)])
                        continue;
                    NBRect held;
                    const NBVec4f* own = nullptr;
                    int ownStride = 0;
                    if (in.node->GetDirectPixels(&held, &own, &ownStride) && own)
                        continue; // read in place
                    fusedInto[static_cast<std::size_t>(j)] = static_cast<int>(r);
                }
            }
            for (std::size_t k = 0; k < entries.size(); ++k) {
                if (fusedInto[k] < 0)
                    continue;
                int g = fusedInto[k];
                while (fusedInto[static_cast<std::size_t>(g)] >= 0)
                    g = fusedInto[static_cast<std::size_t>(g)];
                auto& group = members[static_cast<std::size_t>(g)];
                slot[k] = static_cast<int>(group.size());
                group.push_back(static_cast<int>(k));
            }
        }

        // The output node writes straight into a float bitmap of the request.
        const bool direct = dest.GetFormat() == kNBFormatRGBAFloat && dest.GetRect() == rect &&
                            dest.GetRowBytes() % sizeof(NBVec4f) == 0 &&
                            reinterpret_cast<std::uintptr_t>(dest.GetData()) % alignof(NBVec4f) == 0;

        // Renders node k over `rect` into `out`; a fused input is read from
        // the thread's scratch tile of it, which covers `scratchRect` with a
        // stride of its width.
        constexpr int kFusedArea = kFusedTileSize * kFusedTileSize;
        // A fused member's result is never kept, so it is not rounded to a
        // half page either (integer formats still are: nodes may count on
        // their steps).
        const auto renderTile = [&](std::size_t k, NBRect tileRect, NBVec4f* out, int outStride,
                                    const CPUFusedArena* arena, NBRect scratchRect) -> int {
            const auto& e = entries[k];
            NBTile tile;
            tile.rect = tileRect;
            tile.output = out;
            tile.outputStride = outStride;
            tile.renderer = this;
            tile.numInputs = std::min(static_cast<int>(e.inputs.size()), NBTile::kMaxInputs);
            for (int i = 0; i < tile.numInputs; ++i) {
                const int j = e.inputs[static_cast<std::size_t>(i)];
                if (j < 0)
                    continue;
                tile.inputDOD[i] = entries[static_cast<std::size_t>(j)].dod;
                if (fusedInto[static_cast<std::size_t>(j)] >= 0 && arena) {
                    const int s = slot[static_cast<std::size_t>(j)];
                    const NBVec4f* base = arena->empty[static_cast<std::size_t>(s)]
                                              ? arena->zero.data()
                                              : arena->pixels.data() + static_cast<std::size_t>(s) * kFusedArea;
                    const int stride = scratchRect.x1 - scratchRect.x0;
                    tile.input[i] = base + static_cast<long>(tileRect.y0 - scratchRect.y0) * stride +
                                    (tileRect.x0 - scratchRect.x0);
                    tile.inputStride[i] = stride;
                    tile.inputRect[i] = entries[static_cast<std::size_t>(j)].need;
                    continue;
                }
                if (!buffers[static_cast<std::size_t>(j)].pixels)
                    continue;
                const CPUBuffer& in = buffers[static_cast<std::size_t>(j)];
                tile.input[i] = cpuPixelAddress(in, tileRect.x0, tileRect.y0);
                tile.inputStride[i] = in.stride;
                tile.inputRect[i] = in.rect;
            }
            int result = 0;
            try {
                if (e.node->RenderTile(&tile) != 0)
                    result = 2;
            } catch (...) {
                result = 2;
            }
            const NBFormat keep = e.node->IntermediateFormat(inter);
            if (fusedInto[k] < 0 || (keep != kNBFormatRGBAHalf && keep != kNBFormatGrayHalf))
                cpuQuantizeTile(out, outStride, tileRect, keep);
            return result;
        };

        for (std::size_t k = 0; k < entries.size() && status == 0; ++k) {
            const auto& e = entries[k];
            if (fusedInto[k] >= 0)
                continue; // computed in its reader's tiles
            if (!needed[k]) {
                for (int j : e.inputs)
                    if (j >= 0 && --readers[static_cast<std::size_t>(j)] == 0 && j != plan.Root())
                        buffers[static_cast<std::size_t>(j)].release();
                continue; // only kept results found read it
            }
            const bool isRoot = static_cast<int>(k) == plan.Root();
            CPUBuffer& b = buffers[k];
            if (kept[k] && checkedReaders[k] != 0) {
                // Readers that check their reads read the kept pixels in
                // place (held for the render by `kept`).
                b.rect = kept[k]->rect;
                b.pixels = const_cast<NBVec4f*>(kept[k]->px.data());
                b.stride = kept[k]->rect.Width();
                continue;
            }
            if (isRoot && direct && !NBRectIsNull(rect)) {
                b.rect = rect;
                b.pixels = static_cast<NBVec4f*>(dest.GetData());
                b.stride = static_cast<int>(dest.GetRowBytes() / sizeof(NBVec4f));
            } else if (NBRect held; !isRoot && !NBRectIsNull(e.need) &&
                                    directPixels(e.node, e.need, checkedReaders[k] != 0, &held, &b)) {
                continue; // read in place
            } else if (!NBRectIsNull(e.need)) {
                // A result to be kept, read only by readers that check their
                // reads, is made over the part that may not be transparent.
                const NBRect held = keepResult[k] && keptWhole[k]  ? NBRectUnion(e.need, keptRect[k])
                                    : keepResult[k] && checkedReaders[k] != 0 ? keptRect[k]
                                                                              : e.need;
                b.rect = held;
                b.stride = held.x1 - held.x0;
                b.bytes = sizeof(NBVec4f) * static_cast<std::size_t>(NBRectArea(held));
                b.renderer = this;
                b.owned = AllocateBuffer(b.bytes);
                b.pixels = static_cast<NBVec4f*>(b.owned);
            } else {
                continue;
            }
            const NBRect work = NBRectIntersection(b.rect, e.dod);
            if (kept[k]) {
                // The kept pixels, transparent around them.
                const CPUKeptPage& page = *kept[k];
                cpuClearOutside(b, keptRect[k]);
                for (int y = keptRect[k].y0; y < keptRect[k].y1; ++y)
                    std::memcpy(static_cast<void*>(const_cast<NBVec4f*>(cpuPixelAddress(b, keptRect[k].x0, y))),
                                page.px.data() + static_cast<std::size_t>(y - page.rect.y0) * page.rect.Width() +
                                    (keptRect[k].x0 - page.rect.x0),
                                sizeof(NBVec4f) * static_cast<std::size_t>(keptRect[k].Width()));
                kept[k].reset();
                continue;
            }
            cpuClearOutside(b, work);
            if (NBRectIsNull(work))
                continue;

            const auto start = Clock::now();
            const std::vector<int>& group = members[k];
            // Tiles of kTileSize x kTileSize pixels; a node that reads only the
            // pixel it writes gets the same number of pixels as bands of whole
            // rows, which memory streams through faster. A fused group takes
            // small tiles, whose scratch stays in the processor's caches.
            int tileW = kTileSize;
            int tileH = kTileSize;
            if (!group.empty()) {
                tileW = tileH = kFusedTileSize;
            } else if (e.node->GetFlags(-1) & kNBFlagPointwise) {
                tileW = work.x1 - work.x0;
                tileH = std::max(1, kTileSize * kTileSize / tileW);
            }
            const int tilesX = (work.x1 - work.x0 + tileW - 1) / tileW;
            const int tilesY = (work.y1 - work.y0 + tileH - 1) / tileH;
            std::atomic<int> failed{0};
            ParallelFor(tilesX * tilesY, [&](int t) {
                if (failed.load(std::memory_order_relaxed) != 0)
                    return;
                if (aborted()) {
                    failed.store(1);
                    return;
                }
                NBRect r;
                r.x0 = work.x0 + (t % tilesX) * tileW;
                r.y0 = work.y0 + (t / tilesX) * tileH;
                r.x1 = std::min(r.x0 + tileW, work.x1);
                r.y1 = std::min(r.y0 + tileH, work.y1);
                NBVec4f* out = const_cast<NBVec4f*>(cpuPixelAddress(b, r.x0, r.y0));
                if (group.empty()) {
                    if (renderTile(k, r, out, b.stride, nullptr, r) != 0)
                        failed.store(2);
                    return;
                }
                // The members first, inputs before readers, each into its
                // scratch tile over r (transparent where it has nothing).
                CPUFusedArena& arena = cpuFusedArena();
                const std::size_t need = group.size() * static_cast<std::size_t>(kFusedArea);
                if (arena.pixels.size() < need)
                    arena.pixels.resize(need);
                if (arena.zero.size() < static_cast<std::size_t>(kFusedArea))
                    arena.zero.assign(static_cast<std::size_t>(kFusedArea), NBVec4f{});
                if (arena.empty.size() < group.size())
                    arena.empty.resize(group.size());
                const int w = r.x1 - r.x0;
                for (int m : group) {
                    const auto& me = entries[static_cast<std::size_t>(m)];
                    const std::size_t s = static_cast<std::size_t>(slot[static_cast<std::size_t>(m)]);
                    const NBRect sub = NBRectIntersection(r, NBRectIntersection(me.need, me.dod));
                    arena.empty[s] = NBRectIsNull(sub) ? 1 : 0;
                    if (arena.empty[s])
                        continue;
                    NBVec4f* scratch = arena.pixels.data() + s * kFusedArea;
                    if (sub != r) {
                        CPUBuffer view(r, scratch, w);
                        cpuClearOutside(view, sub);
                    }
                    NBVec4f* at = scratch + static_cast<long>(sub.y0 - r.y0) * w + (sub.x0 - r.x0);
                    if (renderTile(static_cast<std::size_t>(m), sub, at, w, &arena, r) != 0) {
                        failed.store(2);
                        return;
                    }
                }
                if (renderTile(k, r, out, b.stride, &arena, r) != 0)
                    failed.store(2);
            });
            status = failed.load();
            if (status == 0 && keepResult[k]) {
                auto page = std::make_shared<CPUKeptPage>();
                page->rect = keptRect[k];
                page->format = e.node->IntermediateFormat(inter);
                page->px.resize(static_cast<std::size_t>(NBRectArea(keptRect[k])));
                for (int y = keptRect[k].y0; y < keptRect[k].y1; ++y)
                    std::memcpy(static_cast<void*>(page->px.data() +
                                                   static_cast<std::size_t>(y - keptRect[k].y0) * keptRect[k].Width()),
                                cpuPixelAddress(b, keptRect[k].x0, y),
                                sizeof(NBVec4f) * static_cast<std::size_t>(keptRect[k].Width()));
                cpuPageCache().store(keys[k]->hash, std::move(page));
            }
            if (log.getLevel("graph") >= 1) {
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                char line[256];
                std::snprintf(line, sizeof line, "%s [%d %d %d %d] %.3f ms%s", e.node->GetClassName(), work.x0,
                              work.y0, work.x1, work.y1, ms, group.empty() ? "" : " (fused tiles)");
                log.log("graph", 1, line);
            }
            // Inputs no later node reads are freed at once (a fused
            // group's members' too).
            const auto freeInputs = [&](const NBGraphPlan::Entry& reader) {
                for (int j : reader.inputs)
                    if (j >= 0 && fusedInto[static_cast<std::size_t>(j)] < 0 &&
                        --readers[static_cast<std::size_t>(j)] == 0 && j != plan.Root())
                        buffers[static_cast<std::size_t>(j)].release();
            };
            for (int m : group)
                freeInputs(entries[static_cast<std::size_t>(m)]);
            freeInputs(e);
        }

        if (status == 0 && !direct && !NBRectIsNull(rect)) {
            const int root = plan.Root();
            CPUBuffer* r = root >= 0 && buffers[static_cast<std::size_t>(root)].pixels
                               ? &buffers[static_cast<std::size_t>(root)]
                               : nullptr;
            // Rows of the request, transparent outside the output's buffer,
            // in bands of rows on the tile threads.
            constexpr int kBandRows = 16;
            const int bands = (rect.y1 - rect.y0 + kBandRows - 1) / kBandRows;
            ParallelFor(bands, [&](int band) {
                std::vector<NBVec4f> row(static_cast<std::size_t>(rect.x1 - rect.x0));
                const int first = rect.y0 + band * kBandRows;
                for (int y = first; y < std::min(rect.y1, first + kBandRows); ++y) {
                    std::fill(row.begin(), row.end(), NBVec4f{});
                    if (r && y >= r->rect.y0 && y < r->rect.y1) {
                        const int x0 = std::max(rect.x0, r->rect.x0);
                        const int x1 = std::min(rect.x1, r->rect.x1);
                        if (x0 < x1)
                            std::memcpy(static_cast<void*>(row.data() + (x0 - rect.x0)), cpuPixelAddress(*r, x0, y),
                                        sizeof(NBVec4f) * static_cast<std::size_t>(x1 - x0));
                    }
                    dest.WriteTile(NBRect{rect.x0, y, rect.x1, y + 1}, row.data(), rect.x1 - rect.x0);
                }
            });
        } else if (status == 0 && direct && (plan.Root() < 0)) {
            CPUBuffer whole(rect, static_cast<NBVec4f*>(dest.GetData()),
                            static_cast<int>(dest.GetRowBytes() / sizeof(NBVec4f)));
            cpuClearOutside(whole, NBRectNull());
        }
        for (CPUBuffer& b : buffers)
            b.release();
    } catch (...) {
        status = 2;
    }
    SetStatus(status);
    return status;
}
