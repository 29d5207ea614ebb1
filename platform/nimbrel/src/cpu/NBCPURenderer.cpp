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

namespace {

/// The render's abort test: the renderer's own flag, then the requester's
/// test (a render no queue job cancels), asked on the tile threads too.
struct CPUAbortTest {
    const NBCPURenderer* renderer;
    int (*outside)();

    bool operator()() const { return renderer->AbortRequested() || (outside && outside() != 0); }
};

// The status a request is refused with before anything is planned: 1 when
// the render is given up already, 2 when the result is not wanted in main
// memory; 0 for a request this renderer takes.
int cpuRefusal(const NBRendererOutput& out, const CPUAbortTest& aborted)
{
    if (aborted())
        return 1;
    if (out.location != kNBBufferMainMemory)
        return 2;
    return 0;
}

// The request's bitmap; a request without one gets one of its rectangle in
// its format.
NBBitmap& cpuRequestBitmap(NBRendererOutput& out, NBRect rect)
{
    if (!out.bitmap)
        out.bitmap = NBMakeRef<NBBitmap>(rect, out.format);
    return *out.bitmap;
}

/// The size of the tiles a node's result is computed in.
struct CPUTileShape {
    int w = NBCPURenderer::kTileSize;
    int h = NBCPURenderer::kTileSize;
};

// Tiles of kTileSize x kTileSize pixels; a node that reads only the pixel it
// writes gets the same number of pixels as bands of whole rows, which memory
// streams through faster. A fused group takes small tiles, whose scratch
// stays in the processor's caches.
CPUTileShape cpuTileShape(NBNode* node, bool fusedGroup, NBRect work)
{
    CPUTileShape shape;
    if (fusedGroup) {
        shape.w = shape.h = NBCPURenderer::kFusedTileSize;
    } else if (node->GetFlags(-1) & kNBFlagPointwise) {
        shape.w = work.x1 - work.x0;
        shape.h = std::max(1, NBCPURenderer::kTileSize * NBCPURenderer::kTileSize / shape.w);
    }
    return shape;
}

constexpr int kFusedArea = NBCPURenderer::kFusedTileSize * NBCPURenderer::kFusedTileSize;

// Grows the thread's arena to a scratch tile for each of a group's
// `members` and the transparent tile; it never shrinks, so that a later
// tile does not allocate.
void cpuReserveFusedArena(CPUFusedArena& arena, std::size_t members)
{
    const std::size_t need = members * static_cast<std::size_t>(kFusedArea);
    if (arena.pixels.size() < need)
        arena.pixels.resize(need);
    if (arena.zero.size() < static_cast<std::size_t>(kFusedArea))
        arena.zero.assign(static_cast<std::size_t>(kFusedArea), NBVec4f{});
    if (arena.empty.size() < members)
        arena.empty.resize(members);
}

/// One render of a graph on the processor: its plan, what it holds per plan
/// entry and its steps, taken in the order `run` lists them.
class CPUGraphRender {
public:
    CPUGraphRender(NBCPURenderer& renderer, NBNode* root, NBRect rect, NBBitmap& dest, CPUAbortTest aborted)
        : _renderer(renderer), _root(root), _rect(rect), _dest(dest), _aborted(aborted),
          _plan(&renderer, root, rect), _entries(_plan.Entries()), _log(renderer.GetLogger()),
          _buffers(_entries.size()), _readers(_entries.size(), 0), _checkedReaders(_entries.size(), 1),
          _keys(_entries.size()), _kept(_entries.size()), _keepResult(_entries.size(), 0),
          _keptRect(_entries.size(), NBRectNull()), _keptWhole(_entries.size(), 0), _needed(_entries.size(), 1),
          _fusedInto(_entries.size(), -1), _members(_entries.size()), _slot(_entries.size(), -1)
    {
    }
    CPUGraphRender(const CPUGraphRender&) = delete;
    CPUGraphRender& operator=(const CPUGraphRender&) = delete;

    /// Renders the graph into the request's bitmap and gives every result
    /// buffer back; the render's status (0 done, 1 aborted, 2 failed).
    int run();

private:
    using Clock = std::chrono::steady_clock;

    // Planning, before any pixel is computed.
    void logGraph();
    void countReaders();
    void keyStills();
    void findKeptResults();
    void markNeeded();
    void groupFusedTiles();
    bool rootWritesRequest() const;

    // Computing the results, node after node in plan order.
    int renderNodes();
    void dropUnneeded(std::size_t k);
    bool placeResult(std::size_t k);
    void copyKeptPage(std::size_t k);
    int computeNode(std::size_t k, NBRect work);
    int renderTiles(std::size_t k, NBRect work);
    int renderFusedTile(std::size_t k, NBRect r, NBVec4f* out, int outStride) const;
    int renderTile(std::size_t k, NBRect tileRect, NBVec4f* out, int outStride, const CPUFusedArena* arena,
                   NBRect scratchRect) const;
    void bindInputs(NBTile& tile, std::size_t k, const CPUFusedArena* arena, NBRect scratchRect) const;
    void keepPage(std::size_t k);
    void logNodeTime(std::size_t k, NBRect work, Clock::time_point start) const;
    void freeInputs(const NBGraphPlan::Entry& reader);

    // Handing the output's result out.
    void copyRootToRequest();
    void clearRequest();

    NBCPURenderer& _renderer;
    NBNode* const _root;
    const NBRect _rect;
    NBBitmap& _dest;
    const CPUAbortTest _aborted;

    // Made in this order and let go in the reverse one, the plan last, also
    // when an exception ends the render.
    NBGraphPlan _plan;
    const std::vector<NBGraphPlan::Entry>& _entries;
    NBLogger& _log;
    NBFormat _inter = kNBFormatRGBAFloat; // kNBOptionIntermediateFormat, read once per render
    std::vector<CPUBuffer> _buffers;
    std::vector<int> _readers; // per entry: the readers not yet done with its result
    // Whether every reader of a node checks its reads against the region
    // held: then a source's own pixels serve even when they hold less than
    // was asked.
    std::vector<char> _checkedReaders;
    // Kept results (fused renders): a node whose whole graph is a still and
    // its conversions has a key; the keyed nodes read by others are kept,
    // and what only a kept result found reads is not rendered.
    std::vector<std::optional<nbgl::PageCache::Key>> _keys;
    std::vector<std::shared_ptr<const CPUKeptPage>> _kept;
    std::vector<char> _keepResult;
    std::vector<NBRect> _keptRect;
    // Kept results with a key their maker gave, kept whole.
    std::vector<char> _keptWhole;
    std::vector<char> _needed;
    // Fused tiles: the reader whose tiles compute a node (-1: the node has a
    // result of its own), each group's members (in plan order, under their
    // group's last reader) and each member's scratch tile.
    std::vector<int> _fusedInto;
    std::vector<std::vector<int>> _members;
    std::vector<int> _slot;
    // The output node writes straight into a float bitmap of the request.
    bool _direct = false;
};

int CPUGraphRender::run()
{
    logGraph();
    _inter = static_cast<NBFormat>(_renderer.GetOption(kNBOptionIntermediateFormat));
    countReaders();
    if (_renderer.FusedTiles() && cpuPageCache().limit() > 0) {
        keyStills();
        findKeptResults();
        markNeeded();
    }
    if (_renderer.FusedTiles())
        groupFusedTiles();
    _direct = rootWritesRequest();

    const int status = renderNodes();
    if (status == 0 && !_direct && !NBRectIsNull(_rect))
        copyRootToRequest();
    else if (status == 0 && _direct && _plan.Root() < 0)
        clearRequest();
    for (CPUBuffer& b : _buffers)
        b.release();
    return status;
}

void CPUGraphRender::logGraph()
{
    if (_log.getLevel("graph") >= 2 && _root)
        _log.log("graph", 2, _renderer.PrintTree(_root));
}

void CPUGraphRender::countReaders()
{
    for (const auto& e : _entries)
        for (int j : e.inputs)
            if (j >= 0) {
                ++_readers[static_cast<std::size_t>(j)];
                if (!(e.node->GetFlags(-1) & kNBFlagCheckedReads))
                    _checkedReaders[static_cast<std::size_t>(j)] = 0;
            }
}

// A node takes the key its maker gave, or one made of its inputs' keys when
// every input has one.
void CPUGraphRender::keyStills()
{
    for (std::size_t k = 0; k < _entries.size(); ++k) {
        if ((_keys[k] = nbgl::PageCache::GivenKeyOf(_entries[k].node))) {
            _keptWhole[k] = 1;
            continue;
        }
        std::vector<std::optional<nbgl::PageCache::Key>> in;
        bool pure = true;
        for (int j : _entries[k].inputs) {
            if (j >= 0 && !_keys[static_cast<std::size_t>(j)])
                pure = false;
            in.push_back(j >= 0 ? _keys[static_cast<std::size_t>(j)] : std::nullopt);
        }
        if (pure)
            _keys[k] = nbgl::PageCache::KeyOf(_entries[k].node, &_renderer, in);
    }
}

// Only a keyed node that an unkeyed one reads is kept, not the output nor a
// node nothing is needed of, over the part that may not be transparent; the
// page cache is asked for each in plan order.
void CPUGraphRender::findKeptResults()
{
    std::vector<char> readByOther(_entries.size(), 0);
    for (std::size_t k = 0; k < _entries.size(); ++k)
        for (int j : _entries[k].inputs)
            if (j >= 0 && !_keys[k])
                readByOther[static_cast<std::size_t>(j)] = 1;
    for (std::size_t k = 0; k < _entries.size(); ++k) {
        const NBRect work = NBRectIntersection(_entries[k].need, _entries[k].dod);
        if (!_keys[k] || !readByOther[k] || static_cast<int>(k) == _plan.Root() || NBRectIsNull(work))
            continue;
        const NBRect support = NBRectIntersection(_keys[k]->support, _entries[k].dod);
        // A kept result with a given key is kept whole, whatever part of it
        // this render reads.
        const NBRect visible = _keptWhole[k] ? support : NBRectIntersection(work, support);
        if (NBRectIsUnbounded(support) || NBRectIsNull(visible))
            continue;
        _keepResult[k] = 1;
        _keptRect[k] = visible;
        _kept[k] = cpuPageCache().find(_keys[k]->hash, visible, _entries[k].node->IntermediateFormat(_inter));
    }
}

// The output and, readers before their inputs, whatever a needed node that
// has no kept page reads.
void CPUGraphRender::markNeeded()
{
    _needed.assign(_entries.size(), 0);
    if (_plan.Root() >= 0)
        _needed[static_cast<std::size_t>(_plan.Root())] = 1;
    for (std::size_t k = _entries.size(); k-- > 0;)
        if (_needed[k] && !_kept[k])
            for (int j : _entries[k].inputs)
                if (j >= 0)
                    _needed[static_cast<std::size_t>(j)] = 1;
}

// A node is fused into its only reader when the reader reads it at the
// pixel it writes (kNBFlagPointwise) and neither keeps a page of its own;
// the output, a result to be kept and a source read in place stay out. A
// chain of them joins the group of its last reader.
void CPUGraphRender::groupFusedTiles()
{
    for (std::size_t r = 0; r < _entries.size(); ++r) {
        const auto& e = _entries[r];
        const unsigned flags = e.node->GetFlags(-1);
        if (!(flags & kNBFlagPointwise) || (flags & kNBFlagKeepPage) || NBRectIsNull(e.need))
            continue;
        for (int j : e.inputs) {
            if (j < 0 || j == _plan.Root() || _readers[static_cast<std::size_t>(j)] != 1)
                continue;
            const auto& in = _entries[static_cast<std::size_t>(j)];
            if (NBRectIsNull(in.need) || (in.node->GetFlags(-1) & kNBFlagKeepPage) ||
                _keepResult[static_cast<std::size_t>(j)])
                continue;
            NBRect held;
            const NBVec4f* own = nullptr;
            int ownStride = 0;
            if (in.node->GetDirectPixels(&held, &own, &ownStride) && own)
                continue; // read in place
            _fusedInto[static_cast<std::size_t>(j)] = static_cast<int>(r);
        }
    }
    for (std::size_t k = 0; k < _entries.size(); ++k) {
        if (_fusedInto[k] < 0)
            continue;
        int g = _fusedInto[k];
        while (_fusedInto[static_cast<std::size_t>(g)] >= 0)
            g = _fusedInto[static_cast<std::size_t>(g)];
        auto& group = _members[static_cast<std::size_t>(g)];
        _slot[k] = static_cast<int>(group.size());
        group.push_back(static_cast<int>(k));
    }
}

bool CPUGraphRender::rootWritesRequest() const
{
    return _dest.GetFormat() == kNBFormatRGBAFloat && _dest.GetRect() == _rect &&
           _dest.GetRowBytes() % sizeof(NBVec4f) == 0 &&
           reinterpret_cast<std::uintptr_t>(_dest.GetData()) % alignof(NBVec4f) == 0;
}

// Inputs before their readers; the first failure or abort ends the render.
int CPUGraphRender::renderNodes()
{
    int status = 0;
    for (std::size_t k = 0; k < _entries.size() && status == 0; ++k) {
        if (_fusedInto[k] >= 0)
            continue; // computed in its reader's tiles
        if (!_needed[k]) {
            dropUnneeded(k);
            continue; // only kept results found read it
        }
        if (!placeResult(k))
            continue;
        const NBRect work = NBRectIntersection(_buffers[k].rect, _entries[k].dod);
        if (_kept[k]) {
            copyKeptPage(k);
            continue;
        }
        cpuClearOutside(_buffers[k], work);
        if (NBRectIsNull(work))
            continue;
        status = computeNode(k, work);
    }
    return status;
}

// An unneeded node is not its inputs' reader any more: those it was the
// last reader of are given back.
void CPUGraphRender::dropUnneeded(std::size_t k)
{
    for (int j : _entries[k].inputs)
        if (j >= 0 && --_readers[static_cast<std::size_t>(j)] == 0 && j != _plan.Root())
            _buffers[static_cast<std::size_t>(j)].release();
}

// Gives node k's result its pixels: a kept page read in place, the request's
// bitmap, the node's own pixels, or a buffer of its own. False when the
// result needs nothing more (read in place, or nothing of it needed).
bool CPUGraphRender::placeResult(std::size_t k)
{
    const auto& e = _entries[k];
    const bool isRoot = static_cast<int>(k) == _plan.Root();
    CPUBuffer& b = _buffers[k];
    if (_kept[k] && _checkedReaders[k] != 0) {
        // Readers that check their reads read the kept pixels in place
        // (held for the render by `_kept`).
        b.rect = _kept[k]->rect;
        b.pixels = const_cast<NBVec4f*>(_kept[k]->px.data());
        b.stride = _kept[k]->rect.Width();
        return false;
    }
    if (isRoot && _direct && !NBRectIsNull(_rect)) {
        b.rect = _rect;
        b.pixels = static_cast<NBVec4f*>(_dest.GetData());
        b.stride = static_cast<int>(_dest.GetRowBytes() / sizeof(NBVec4f));
    } else if (NBRect held; !isRoot && !NBRectIsNull(e.need) &&
                            directPixels(e.node, e.need, _checkedReaders[k] != 0, &held, &b)) {
        return false; // read in place
    } else if (!NBRectIsNull(e.need)) {
        // A result to be kept, read only by readers that check their reads,
        // is made over the part that may not be transparent.
        const NBRect held = _keepResult[k] && _keptWhole[k]             ? NBRectUnion(e.need, _keptRect[k])
                            : _keepResult[k] && _checkedReaders[k] != 0 ? _keptRect[k]
                                                                        : e.need;
        b.rect = held;
        b.stride = held.x1 - held.x0;
        b.bytes = sizeof(NBVec4f) * static_cast<std::size_t>(NBRectArea(held));
        b.renderer = &_renderer;
        b.owned = _renderer.AllocateBuffer(b.bytes);
        b.pixels = static_cast<NBVec4f*>(b.owned);
    } else {
        return false;
    }
    return true;
}

// The kept pixels, transparent around them; the page is let go once copied.
void CPUGraphRender::copyKeptPage(std::size_t k)
{
    CPUBuffer& b = _buffers[k];
    const CPUKeptPage& page = *_kept[k];
    const NBRect keptRect = _keptRect[k];
    cpuClearOutside(b, keptRect);
    for (int y = keptRect.y0; y < keptRect.y1; ++y)
        std::memcpy(static_cast<void*>(const_cast<NBVec4f*>(cpuPixelAddress(b, keptRect.x0, y))),
                    page.px.data() + static_cast<std::size_t>(y - page.rect.y0) * page.rect.Width() +
                        (keptRect.x0 - page.rect.x0),
                    sizeof(NBVec4f) * static_cast<std::size_t>(keptRect.Width()));
    _kept[k].reset();
}

// Computes node k over `work`, keeps its result when it is to be kept, logs
// its time and gives back the inputs no later node reads (whether or not the
// tiles failed).
int CPUGraphRender::computeNode(std::size_t k, NBRect work)
{
    const auto start = Clock::now();
    const int status = renderTiles(k, work);
    if (status == 0 && _keepResult[k])
        keepPage(k);
    logNodeTime(k, work, start);
    for (int m : _members[k])
        freeInputs(_entries[static_cast<std::size_t>(m)]);
    freeInputs(_entries[k]);
    return status;
}

// Node k's tiles over `work` on the tile threads; 1 when the render was
// given up, 2 when a tile failed. Tiles after the first failure do nothing.
int CPUGraphRender::renderTiles(std::size_t k, NBRect work)
{
    const std::vector<int>& group = _members[k];
    const CPUTileShape tiles = cpuTileShape(_entries[k].node, !group.empty(), work);
    const int tilesX = (work.x1 - work.x0 + tiles.w - 1) / tiles.w;
    const int tilesY = (work.y1 - work.y0 + tiles.h - 1) / tiles.h;
    const CPUBuffer& b = _buffers[k];
    std::atomic<int> failed{0};
    _renderer.ParallelFor(tilesX * tilesY, [&](int t) {
        if (failed.load(std::memory_order_relaxed) != 0)
            return;
        if (_aborted()) {
            failed.store(1);
            return;
        }
        NBRect r;
        r.x0 = work.x0 + (t % tilesX) * tiles.w;
        r.y0 = work.y0 + (t / tilesX) * tiles.h;
        r.x1 = std::min(r.x0 + tiles.w, work.x1);
        r.y1 = std::min(r.y0 + tiles.h, work.y1);
        NBVec4f* out = const_cast<NBVec4f*>(cpuPixelAddress(b, r.x0, r.y0));
        const int result = group.empty() ? renderTile(k, r, out, b.stride, nullptr, r)
                                         : renderFusedTile(k, r, out, b.stride);
        if (result != 0)
            failed.store(2);
    });
    return failed.load();
}

// One tile of a fused group's reader: the members first, inputs before
// readers, each into its scratch tile over r (transparent where it has
// nothing), then the reader. Stops at the first member that fails.
int CPUGraphRender::renderFusedTile(std::size_t k, NBRect r, NBVec4f* out, int outStride) const
{
    const std::vector<int>& group = _members[k];
    CPUFusedArena& arena = cpuFusedArena();
    cpuReserveFusedArena(arena, group.size());
    const int w = r.x1 - r.x0;
    for (int m : group) {
        const auto& me = _entries[static_cast<std::size_t>(m)];
        const std::size_t s = static_cast<std::size_t>(_slot[static_cast<std::size_t>(m)]);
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
        if (renderTile(static_cast<std::size_t>(m), sub, at, w, &arena, r) != 0)
            return 2;
    }
    return renderTile(k, r, out, outStride, &arena, r) != 0 ? 2 : 0;
}

// Renders node k over `tileRect` into `out`; a fused input is read from the
// thread's scratch tile of it, which covers `scratchRect` with a stride of
// its width. A fused member's result is never kept, so it is not rounded to
// a half page either (integer formats still are: nodes may count on their
// steps).
int CPUGraphRender::renderTile(std::size_t k, NBRect tileRect, NBVec4f* out, int outStride,
                               const CPUFusedArena* arena, NBRect scratchRect) const
{
    const auto& e = _entries[k];
    NBTile tile;
    tile.rect = tileRect;
    tile.output = out;
    tile.outputStride = outStride;
    tile.renderer = &_renderer;
    bindInputs(tile, k, arena, scratchRect);
    int result = 0;
    try {
        if (e.node->RenderTile(&tile) != 0)
            result = 2;
    } catch (...) {
        result = 2;
    }
    const NBFormat keep = e.node->IntermediateFormat(_inter);
    if (_fusedInto[k] < 0 || (keep != kNBFormatRGBAHalf && keep != kNBFormatGrayHalf))
        cpuQuantizeTile(out, outStride, tileRect, keep);
    return result;
}

// Points the tile's inputs at their pixels at the tile's origin: a fused
// input's scratch tile (or the transparent one when it has nothing here),
// else the input's result; an input without a result stays unset.
void CPUGraphRender::bindInputs(NBTile& tile, std::size_t k, const CPUFusedArena* arena,
                                NBRect scratchRect) const
{
    const auto& e = _entries[k];
    const NBRect tileRect = tile.rect;
    tile.numInputs = std::min(static_cast<int>(e.inputs.size()), NBTile::kMaxInputs);
    for (int i = 0; i < tile.numInputs; ++i) {
        const int j = e.inputs[static_cast<std::size_t>(i)];
        if (j < 0)
            continue;
        tile.inputDOD[i] = _entries[static_cast<std::size_t>(j)].dod;
        if (_fusedInto[static_cast<std::size_t>(j)] >= 0 && arena) {
            const int s = _slot[static_cast<std::size_t>(j)];
            const NBVec4f* base = arena->empty[static_cast<std::size_t>(s)]
                                      ? arena->zero.data()
                                      : arena->pixels.data() + static_cast<std::size_t>(s) * kFusedArea;
            const int stride = scratchRect.x1 - scratchRect.x0;
            tile.input[i] =
                base + static_cast<long>(tileRect.y0 - scratchRect.y0) * stride + (tileRect.x0 - scratchRect.x0);
            tile.inputStride[i] = stride;
            tile.inputRect[i] = _entries[static_cast<std::size_t>(j)].need;
            continue;
        }
        if (!_buffers[static_cast<std::size_t>(j)].pixels)
            continue;
        const CPUBuffer& in = _buffers[static_cast<std::size_t>(j)];
        tile.input[i] = cpuPixelAddress(in, tileRect.x0, tileRect.y0);
        tile.inputStride[i] = in.stride;
        tile.inputRect[i] = in.rect;
    }
}

// Stores node k's pixels over its kept rectangle under its key, as rounded
// to the format the node keeps.
void CPUGraphRender::keepPage(std::size_t k)
{
    const CPUBuffer& b = _buffers[k];
    const NBRect keptRect = _keptRect[k];
    auto page = std::make_shared<CPUKeptPage>();
    page->rect = keptRect;
    page->format = _entries[k].node->IntermediateFormat(_inter);
    page->px.resize(static_cast<std::size_t>(NBRectArea(keptRect)));
    for (int y = keptRect.y0; y < keptRect.y1; ++y)
        std::memcpy(static_cast<void*>(page->px.data() +
                                       static_cast<std::size_t>(y - keptRect.y0) * keptRect.Width()),
                    cpuPixelAddress(b, keptRect.x0, y),
                    sizeof(NBVec4f) * static_cast<std::size_t>(keptRect.Width()));
    cpuPageCache().store(_keys[k]->hash, std::move(page));
}

void CPUGraphRender::logNodeTime(std::size_t k, NBRect work, Clock::time_point start) const
{
    if (_log.getLevel("graph") < 1)
        return;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    char line[256];
    std::snprintf(line, sizeof line, "%s [%d %d %d %d] %.3f ms%s", _entries[k].node->GetClassName(), work.x0,
                  work.y0, work.x1, work.y1, ms, _members[k].empty() ? "" : " (fused tiles)");
    _log.log("graph", 1, line);
}

// Inputs no later node reads are freed at once (a fused group's members'
// too); a fused input has no result to free.
void CPUGraphRender::freeInputs(const NBGraphPlan::Entry& reader)
{
    for (int j : reader.inputs)
        if (j >= 0 && _fusedInto[static_cast<std::size_t>(j)] < 0 && --_readers[static_cast<std::size_t>(j)] == 0 &&
            j != _plan.Root())
            _buffers[static_cast<std::size_t>(j)].release();
}

// Rows of the request, transparent outside the output's buffer, in bands of
// rows on the tile threads.
void CPUGraphRender::copyRootToRequest()
{
    const int root = _plan.Root();
    const CPUBuffer* r = root >= 0 && _buffers[static_cast<std::size_t>(root)].pixels
                             ? &_buffers[static_cast<std::size_t>(root)]
                             : nullptr;
    const NBRect rect = _rect;
    constexpr int kBandRows = 16;
    const int bands = (rect.y1 - rect.y0 + kBandRows - 1) / kBandRows;
    _renderer.ParallelFor(bands, [&](int band) {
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
            _dest.WriteTile(NBRect{rect.x0, y, rect.x1, y + 1}, row.data(), rect.x1 - rect.x0);
        }
    });
}

// An empty graph written straight into the request: all of it transparent.
void CPUGraphRender::clearRequest()
{
    CPUBuffer whole(_rect, static_cast<NBVec4f*>(_dest.GetData()),
                    static_cast<int>(_dest.GetRowBytes() / sizeof(NBVec4f)));
    cpuClearOutside(whole, NBRectNull());
}

} // namespace

int NBCPURenderer::RenderNode(NBRendererOutput& out)
{
    SetStatus(0);
    const CPUAbortTest aborted{this, NBAbortTestScope::current()};
    if (const int refused = cpuRefusal(out, aborted)) {
        SetStatus(refused);
        return refused;
    }
    const NBRect rect = NBRectCanonical(out.rect);
    NBBitmap& dest = cpuRequestBitmap(out, rect);

    // Runs after the render's buffers have been given back.
    struct AgeAtEnd {
        NBCPURenderer* renderer;
        ~AgeAtEnd() { renderer->AgeBuffers(); }
    } ageAtEnd{this};
    int status = 0;
    try {
        CPUGraphRender render(*this, out.node.get(), rect, dest, aborted);
        status = render.run();
    } catch (...) {
        status = 2;
    }
    SetStatus(status);
    return status;
}
