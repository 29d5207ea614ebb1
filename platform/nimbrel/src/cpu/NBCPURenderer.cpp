#include <nimbrel/cpu/NBCPURenderer.h>

#include <nimbrel/core/NBAbortTest.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBGraphPlan.h>
#include <nimbrel/core/NBLogger.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBTile.h>

#include "NBWorkerPool.h"
#include <kernwell/KWInfo.h>

#include <algorithm>
#include <bit>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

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

float cpuQuantize(float v, NBFormat f)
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

} // namespace

NBCPURenderer::NBCPURenderer()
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
        // The smallest kept block that fits, if it is not much larger.
        auto it = _blocks.lower_bound(size);
        if (it != _blocks.end() && it->first <= size + size / 4) {
            void* p = it->second.p;
            _blockBytes -= it->first;
            _blocks.erase(it);
            return p;
        }
    }
    void* p = std::aligned_alloc(4096, size);
    if (!p)
        throw std::bad_alloc();
    return p;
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
    const std::size_t size = cpuBlockSize(bytes);
    std::lock_guard lock(_blocksMutex);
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
        _pool.reset();
    return NBRenderer::SetOption(option, value);
}

NBWorkerPool& NBCPURenderer::pool()
{
    if (!_pool) {
        int threads = GetOption(kNBOptionCores);
        if (threads <= 0)
            threads = KWInfo::getWorkerCount();
        _pool = std::make_unique<NBWorkerPool>(std::min(threads, 256));
    }
    return *_pool;
}

void NBCPURenderer::ParallelFor(int count, const std::function<void(int)>& fn)
{
    pool().Run(count, fn);
}

int NBCPURenderer::GetWorkerCount()
{
    return pool().Threads();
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

        // The output node writes straight into a float bitmap of the request.
        const bool direct = dest.GetFormat() == kNBFormatRGBAFloat && dest.GetRect() == rect &&
                            dest.GetRowBytes() % sizeof(NBVec4f) == 0 &&
                            reinterpret_cast<std::uintptr_t>(dest.GetData()) % alignof(NBVec4f) == 0;

        for (std::size_t k = 0; k < entries.size() && status == 0; ++k) {
            const auto& e = entries[k];
            const bool isRoot = static_cast<int>(k) == plan.Root();
            CPUBuffer& b = buffers[k];
            if (isRoot && direct && !NBRectIsNull(rect)) {
                b.rect = rect;
                b.pixels = static_cast<NBVec4f*>(dest.GetData());
                b.stride = static_cast<int>(dest.GetRowBytes() / sizeof(NBVec4f));
            } else if (NBRect held; !isRoot && !NBRectIsNull(e.need) &&
                                    directPixels(e.node, e.need, checkedReaders[k] != 0, &held, &b)) {
                continue; // read in place
            } else if (!NBRectIsNull(e.need)) {
                b.rect = e.need;
                b.stride = e.need.x1 - e.need.x0;
                b.bytes = sizeof(NBVec4f) * static_cast<std::size_t>(NBRectArea(e.need));
                b.renderer = this;
                b.owned = AllocateBuffer(b.bytes);
                b.pixels = static_cast<NBVec4f*>(b.owned);
            } else {
                continue;
            }
            const NBRect work = NBRectIntersection(e.need, e.dod);
            cpuClearOutside(b, work);
            if (NBRectIsNull(work))
                continue;

            const auto start = Clock::now();
            const NBFormat keep = e.node->IntermediateFormat(inter);
            // Tiles of kTileSize x kTileSize pixels; a node that reads only the
            // pixel it writes gets the same number of pixels as bands of whole
            // rows, which memory streams through faster.
            int tileW = kTileSize;
            int tileH = kTileSize;
            if (e.node->GetFlags(-1) & kNBFlagPointwise) {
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
                NBTile tile;
                tile.rect.x0 = work.x0 + (t % tilesX) * tileW;
                tile.rect.y0 = work.y0 + (t / tilesX) * tileH;
                tile.rect.x1 = std::min(tile.rect.x0 + tileW, work.x1);
                tile.rect.y1 = std::min(tile.rect.y0 + tileH, work.y1);
                tile.output = const_cast<NBVec4f*>(cpuPixelAddress(b, tile.rect.x0, tile.rect.y0));
                tile.outputStride = b.stride;
                tile.renderer = this;
                tile.numInputs = std::min(static_cast<int>(e.inputs.size()), NBTile::kMaxInputs);
                for (int i = 0; i < tile.numInputs; ++i) {
                    const int j = e.inputs[static_cast<std::size_t>(i)];
                    if (j >= 0)
                        tile.inputDOD[i] = entries[static_cast<std::size_t>(j)].dod;
                    if (j < 0 || !buffers[static_cast<std::size_t>(j)].pixels)
                        continue;
                    const CPUBuffer& in = buffers[static_cast<std::size_t>(j)];
                    tile.input[i] = cpuPixelAddress(in, tile.rect.x0, tile.rect.y0);
                    tile.inputStride[i] = in.stride;
                    tile.inputRect[i] = in.rect;
                }
                try {
                    if (e.node->RenderTile(&tile) != 0)
                        failed.store(2);
                } catch (...) {
                    failed.store(2);
                }
                if (keep != kNBFormatRGBAFloat && keep != kNBFormatARGBFloat) {
                    for (int y = tile.rect.y0; y < tile.rect.y1; ++y) {
                        NBVec4f* row = tile.OutputRow(y);
                        for (int x = 0; x < tile.rect.x1 - tile.rect.x0; ++x) {
                            row[x].x = cpuQuantize(row[x].x, keep);
                            row[x].y = cpuQuantize(row[x].y, keep);
                            row[x].z = cpuQuantize(row[x].z, keep);
                            row[x].w = cpuQuantize(row[x].w, keep);
                        }
                    }
                }
            });
            status = failed.load();
            if (log.getLevel("graph") >= 1) {
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                char line[256];
                std::snprintf(line, sizeof line, "%s [%d %d %d %d] %.3f ms", e.node->GetClassName(), work.x0,
                              work.y0, work.x1, work.y1, ms);
                log.log("graph", 1, line);
            }
            // Inputs no later node reads are freed at once.
            for (int j : e.inputs)
                if (j >= 0 && --readers[static_cast<std::size_t>(j)] == 0 && j != plan.Root())
                    buffers[static_cast<std::size_t>(j)].release();
        }

        if (status == 0 && !direct && !NBRectIsNull(rect)) {
            const int root = plan.Root();
            CPUBuffer* r = root >= 0 && buffers[static_cast<std::size_t>(root)].pixels
                               ? &buffers[static_cast<std::size_t>(root)]
                               : nullptr;
            // Rows of the request, transparent outside the output's buffer.
            std::vector<NBVec4f> row(static_cast<std::size_t>(rect.x1 - rect.x0));
            for (int y = rect.y0; y < rect.y1; ++y) {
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
