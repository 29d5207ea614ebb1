// The render parameters' hash without time, against the bare digest.
//
// 65,536 parameter values with random fields (size, resolution, pixel
// aspect, qualities, switches, motion blur, background mode and colour,
// extra scale, regions, colour spaces, gamma, pixel transform, rendering
// technology, and a camera in one value of four) are hashed in turn, so
// neither the caches nor the branch predictor can learn them.
//
// - CalcHashWithoutTime: reset a hash stream, calcHashWithoutTime, getHash,
//   for every value.
// - XXH3OverEncoding: XXH3-128 over each value's exact encoding (the bytes
//   the hash stream digests, recorded once by an encoder of this file;
//   setup checks that both give the same hash for every value).
// - ReadHashedFields: one field of each stretch of the value the hash reads,
//   summed, with no digest and no camera: the cost of bringing the values
//   in, as they are laid out.
// - CameraWorldToFilm: the world-to-film matrix of each value's camera, the
//   call the hash makes for it.
// - XXH3InPlace: XXH3-128 over the memory the hash reads, in place: each
//   value's first ten cache lines and its camera's first three (counter
//   vsXXH3InPlace of CalcHashWithoutTime).
// The counter vsXXH3 of CalcHashWithoutTime is its CPU time over the bare
// digest's on the same bytes, measured in the same run; the two parts above
// carry the same counter (their time over the same digest's), so the hash's
// figure splits into them. Argument: how many of the values are cycled
// (65,536, or 64 to see the cost with the values in the cache).
//
// Measured on a shared 8-core machine (medians of 3 to 5 repetitions), 476
// bytes of encoding per value:
// - one write call per value: 65,536 values 9.2-9.7x, 64 values 3.3x;
// - the fixed parts encoded into room reserved once per part: 65,536
//   values 8.5-9.2x, 64 values 2.6x. Cycling all values, the time goes to
//   reading the values themselves (each about 1.5 KB, a few cache lines
//   and pages apart, read field by field) against the digest streaming
//   contiguous bytes; the work per value is within 3x.
// Split into its parts (machine loaded, load average 12-19, medians of 3):
// 65,536 values: CalcHashWithoutTime 8.1-8.3x, CameraWorldToFilm 3.4-3.6x,
// ReadHashedFields 1.2-1.9x; 64 values: 2.6-2.8x, 1.4-1.5x and 0.09-0.1x. The
// camera's matrix (two tangents, two arc tangents, an inverse and several
// products for the one value in four that has a camera) is the larger part
// and is the camera's own work; the rest is bringing in some 17 of the 24
// cache lines of each value. Without cameras the hash is 4.4-4.8x at 65,536
// values and 1.25x at 64. Asking for all the value's hashed lines (and the
// camera's) up front at the start of calcHashWithoutTime moved the figure
// by less than the machine's spread (-10% to +12% between runs) and was
// left out.
// Then the camera step (BM_CameraWorldToFilm, 65,536 random cameras): 391 ns
//   per camera (42.7x XXH3 over its 128 bytes) when the film matrix computed
//   the camera's internal parameters twice and every small matrix operation
//   was a library call; 314 ns (35.0x) with the parameters computed once
//   and the products inline. The whole hash went from 8.3x to 7.6x (64
//   values: 2.6x to 2.4x).
// Then, measured again before changing anything (load average 7-15,
// medians of 3): 65,536 values 7.8-7.9x, 64 values 2.4x; CameraWorldToFilm
// 2.8x and 1.15x. A profile of the 65,536-value run put 20% of the time in
// the camera's matrix (localToWorldMatrix, the getters, tan and atan, the
// inverse) and most of the rest in calcHashWithoutTime itself, stalled on
// the first touch of each stretch of the value it reads.
// - A simple camera keeps its film matrix until a setting changes (a
//   generation bumped by every setter, read like a sequence lock):
//   CameraWorldToFilm 2.8x to 0.28-0.36x (65,536) and 1.15x to 0.06-0.08x
//   (64); the hash 6.5-6.6x and 1.5x.
// - The hashed fields packed at the front of the value, aligned to a cache
//   line (ten lines read instead of 17): 6.5x (absolute time 27 ms to 20 ms
//   per pass), 64 values 1.26x.
// - All ten lines and the camera's three asked for at the start of the
//   hash, so that their misses overlap: 65,536 values 4.6-5.1x, 64 values
//   1.45-1.5x (load average 4-12, medians of 3, four runs). Asking for one
//   line of each aligned pair only: 5.9-6.3x and 1.31x; leaving the camera
//   out: 5.6-5.9x and 1.51-1.54x; into the second-level cache only: the
//   same as into the first. In cache the requests cost some 0.15x, which
//   the cycled case repays many times over.
// What is left at 65,536 values is latency rather than work: in cache the
// hash costs 1.5x the digest (the digest of the same bytes is inside it),
// while every value cycled in from memory first waits for its lines (one
// round trip, however many lines, since they are asked for together), and a
// value with a camera waits once more for the camera, whose address is in
// the value. The bare digest streams contiguous bytes that the hardware
// prefetches ahead. ReadHashedFields (1.25x) overlaps the misses of many
// values because it does almost nothing between them.
// - XXH3InPlace, the bare digest of the same memory where it lies (each
//   value's ten hashed lines and its camera's three, in the hash's order),
//   shows that wait: at 65,536 values the hash costs 1.10x that digest
//   (18.1 ms against 16.5 ms per pass) while it costs 5.8x the digest of the
//   contiguous encoding; at 64 values 1.07x and 1.33x (load average 8-10,
//   medians of 3, one run).

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWHashWriteStream.h>

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kValues = 65536;

// The hash stream's encoding of the values written by calcHashWithoutTime:
// a type byte, then the value's little-endian bytes.
class Encoder {
public:
    std::vector<std::uint8_t>& bytes;

    void u32(std::uint32_t v) { typed(0x02, v); }
    void i32(std::int32_t v) { typed(0x01, static_cast<std::uint32_t>(v)); }
    void f64(double v) { typed(0x08, std::bit_cast<std::uint64_t>(v)); }
    void f32(float v) { typed(0x07, std::bit_cast<std::uint32_t>(v)); }
    void b(bool v)
    {
        bytes.push_back(0x06);
        bytes.push_back(v ? 1 : 0);
    }
    void hash(const KWHash128& h)
    {
        bytes.push_back(0x0B);
        le(h.w0);
        le(h.w1);
        le(h.w2);
        le(h.w3);
    }

private:
    template <class T>
    void typed(std::uint8_t tag, T v)
    {
        bytes.push_back(tag);
        le(v);
    }
    template <class T>
    void le(T v)
    {
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bytes.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
    }
};

void encode(const QVRenderParams& p, std::vector<std::uint8_t>& out)
{
    Encoder e{out};
    const QVRenderState& s = p.state;
    e.f64(s.resolution.x);
    e.f64(s.resolution.y);
    e.f64(s.pixelAspectRatio);
    e.u32(static_cast<std::uint32_t>(s._renderFormat));
    e.b(s.fullViewRender);
    e.i32(p.getWidth());
    e.i32(p.getHeight());
    e.i32(p.getDepth());
    e.i32(p.getNumChannels());
    e.u32(static_cast<std::uint32_t>(p.getImagePixelFormat()));
    e.u32(static_cast<std::uint32_t>(p.getRenderQuality()));
    e.u32(static_cast<std::uint32_t>(p.getTextRenderQuality()));
    e.b(p.getDoHighQualityResampling());
    e.b(p.getDoShapeAntialiasing());
    e.b(p.getDo3DIntersectionAntialiasing());
    e.u32(p.getFieldRenderingMode());
    e.b(p.getRenderFields());
    e.b(p.getMotionBlur());
    e.i32(p.getMotionBlurSamples());
    e.f64(p.getMotionBlurDuration());
    e.b(p.getSharpScaling());
    e.b(p.getShowFrameBlending());
    e.b(p.getShowLighting());
    e.b(p.getShowShadows());
    e.b(p.getShowReflection());
    e.b(p.getShowDepthOfField());
    e.u32(static_cast<std::uint32_t>(p.getBackgroundMode()));
    if (p.getBackgroundMode() != 0) {
        float r, g, bl, a;
        p.getBackgroundColor().getRGBA(p.getWorkingColorSpace(), r, g, bl, a);
        e.f32(r);
        e.f32(g);
        e.f32(bl);
        e.f32(a);
    }
    if (p.getExtraScaleEnabled()) {
        e.f64(p.getExtraScale().x);
        e.f64(p.getExtraScale().y);
    }
    e.b(p.getCanvasWithoutNimbrel());
    const KWRect<int> roi = p.hasROI() ? p.getROI() : KWRect<int>(0, 0, -1, -1);
    e.u32(static_cast<std::uint32_t>(roi.x));
    e.u32(static_cast<std::uint32_t>(roi.y));
    e.u32(static_cast<std::uint32_t>(roi.width));
    e.u32(static_cast<std::uint32_t>(roi.height));
    for (const KWRect<double>& r : {p.getRenderBoundsField(), p.getRenderGateField()}) {
        e.f64(r.x);
        e.f64(r.y);
        e.f64(r.width);
        e.f64(r.height);
    }
    e.b(p.getFlipVertically());
    e.hash(p.getWorkingColorSpace().getMD5());
    e.hash(p.getOutputColorSpaceField().getMD5());
    e.hash(p.getGamutClipColorSpace().getMD5());
    e.f32(p.getBlendingGamma());
    e.b(p.hasPixelTransform());
    const KWMatrix44Tmpl<double> m = p.hasPixelTransform() ? p.getPixelTransform() : KWMatrix44Tmpl<double>();
    for (int i = 0; i < 16; ++i)
        e.f64(m.data()[i]);
    if (p.getCamera()) {
        const KWMatrix44Tmpl<double> c = p.getCamera()->worldToFilmMatrix();
        for (int i = 0; i < 16; ++i)
            e.f64(c.data()[i]);
    }
    e.b(p.getDisplay3DGrid());
    e.b(p.getDisplaySlivers());
    e.u32(p.getRenderingTechnology().getFlags());
}

struct Inputs {
    std::vector<std::unique_ptr<QVRenderParams>> params;
    std::vector<std::uint8_t> encoding;
    std::vector<std::size_t> offsets; // kValues + 1
};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "QVRenderParams_bench: %s\n", what);
    std::abort();
}

const Inputs& inputs()
{
    static const Inputs in = [] {
        Inputs in;
        std::mt19937_64 random(0x5eed);
        std::uniform_real_distribution<double> unit(0, 1);
        std::uniform_real_distribution<double> coord(-2000, 2000);
        std::uniform_int_distribution<int> size(16, 4096);
        auto coin = [&] { return unit(random) < 0.5; };
        const int spaceIDs[] = {1, 2, 3, 4, 5, 9, 10};
        auto anySpace = [&] { return KWColorSpaceCache::getColorSpaceByID(spaceIDs[random() % 7]); };
        in.offsets.push_back(0);
        for (std::size_t i = 0; i < kValues; ++i) {
            auto p = std::make_unique<QVRenderParams>();
            QVRenderState s;
            s.time = CMTimeMake(static_cast<std::int64_t>(random() % 100000), 600);
            s.resolution = {0.25 + unit(random), 0.25 + unit(random)};
            s.pixelAspectRatio = coin() ? 1.0 : 0.5 + unit(random);
            s._renderFormat = static_cast<KWPixelFormat::ChannelOrder>(1 + random() % 18);
            s.fullViewRender = unit(random) < 0.1;
            p->setState(s);
            p->setWidth(size(random));
            p->setHeight(size(random));
            p->setDepth(coin() ? 8 : (coin() ? 16 : 32));
            p->setNumChannels(coin() ? 4 : 3);
            p->setRenderQuality(static_cast<QVQuality>(random() % 7));
            p->setTextRenderQualityDynamic(static_cast<QVTextQuality>(random() % 7));
            p->setDoHighQualityResampling(coin());
            p->setDoShapeAntialiasingDynamic(coin());
            p->setDo3DIntersectionAntialiasing(coin());
            if (coin())
                p->disableDynamic();
            p->setFieldRenderingMode(static_cast<std::uint32_t>(random() % 5));
            p->setRenderFields(coin());
            p->setMotionBlur(coin());
            p->setMotionBlurSamples(1 + static_cast<int>(random() % 32));
            p->setMotionBlurDuration(unit(random) * 2);
            p->setSharpScaling(coin());
            p->setShowFrameBlending(coin());
            p->setShowLighting(coin());
            p->setShowShadows(coin());
            p->setShowReflection(coin());
            p->setShowDepthOfField(coin());
            const KWColorSpaceHandle working = anySpace();
            p->setWorkingColorSpace(working);
            p->setBackgroundMode(static_cast<std::int32_t>(random() % 3));
            p->setBackgroundColor(KWColor(float(unit(random)), float(unit(random)), float(unit(random)),
                                          float(unit(random)), working));
            p->setExtraScaleEnabled(unit(random) < 0.25);
            p->setExtraScale({unit(random) * 4, unit(random) * 4});
            p->setCanvasWithoutNimbrel(coin());
            if (coin())
                p->setROI({int(random() % 512), int(random() % 512), size(random), size(random)});
            if (coin())
                p->setRenderBounds({coord(random), coord(random), unit(random) * 4000, unit(random) * 4000});
            if (coin())
                p->setRenderGate({coord(random), coord(random), unit(random) * 4000, unit(random) * 4000});
            p->setFlipVertically(coin());
            if (coin())
                p->setOutputColorSpace(anySpace());
            if (unit(random) < 0.25)
                p->setGamutClipColorSpace(anySpace());
            p->setBlendingGamma(float(0.5 + unit(random) * 2));
            if (coin()) {
                KWMatrix44Tmpl<double> m;
                for (int k = 0; k < 12; ++k)
                    m.data()[k] = coord(random);
                p->setPixelTransform(m);
            }
            if (unit(random) < 0.25) {
                auto* camera = new VxSimpleCamera;
                camera->setTranslation(KWVector3<double>(coord(random), coord(random), coord(random)));
                camera->setAngleOfView(10 + unit(random) * 80);
                p->setCamera(KWPtr<VxCamera>(camera));
            }
            p->setDisplay3DGrid(coin());
            p->setDisplaySlivers(coin());
            VxRenderingTechnology t = p->getRenderingTechnology();
            t.setFlags(static_cast<std::uint32_t>(random()));
            p->setRenderingTechnology(t);

            const std::size_t start = in.encoding.size();
            encode(*p, in.encoding);
            in.offsets.push_back(in.encoding.size());
            KWHashWriteStream stream;
            p->calcHashWithoutTime(stream);
            if (stream.getHash() != KWHashBytes(in.encoding.data() + start, in.encoding.size() - start))
                fail("the recorded encoding differs from what the hash stream digests");
            in.params.push_back(std::move(p));
        }
        return in;
    }();
    return in;
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void xxh3All(const Inputs& in, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        benchmark::DoNotOptimize(
            XXH3_128bits(in.encoding.data() + in.offsets[i], in.offsets[i + 1] - in.offsets[i]));
}

// Mean CPU seconds of one pass of XXH3 over every value, over at least half
// a second.
double xxh3Seconds(const Inputs& in, std::size_t n)
{
    const double start = cpuSeconds();
    int passes = 0;
    do {
        xxh3All(in, n);
        ++passes;
    } while (cpuSeconds() - start < 0.5);
    return (cpuSeconds() - start) / passes;
}

// The bare digest over the memory the hash reads, where it lies: the value's
// first ten cache lines (its hashed fields) and, for a value with a camera,
// the camera's first three (its kept film matrix), each digested in place,
// in the same order as the hash visits them. It waits for memory as the hash
// does, which the digest of the contiguous encoding never has to.
void xxh3InPlaceAll(const Inputs& in, std::size_t n)
{
    constexpr std::size_t kHashedLines = 10 * 64;
    constexpr std::size_t kCameraLines = 3 * 64;
    for (std::size_t i = 0; i < n; ++i) {
        const QVRenderParams& p = *in.params[i];
        benchmark::DoNotOptimize(XXH3_128bits(&p, kHashedLines));
        if (const VxCamera* camera = p.getCamera().get())
            benchmark::DoNotOptimize(XXH3_128bits(camera, kCameraLines));
    }
}

double xxh3InPlaceSeconds(const Inputs& in, std::size_t n)
{
    const double start = cpuSeconds();
    int passes = 0;
    do {
        xxh3InPlaceAll(in, n);
        ++passes;
    } while (cpuSeconds() - start < 0.5);
    return (cpuSeconds() - start) / passes;
}

void BM_CalcHashWithoutTime(benchmark::State& state)
{
    const Inputs& in = inputs();
    const auto n = static_cast<std::size_t>(state.range(0));
    KWHashWriteStream stream;
    const double start = cpuSeconds();
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i) {
            stream.reset();
            in.params[i]->calcHashWithoutTime(stream);
            benchmark::DoNotOptimize(stream.getHash());
        }
    }
    const double elapsed = cpuSeconds() - start;
    state.SetItemsProcessed(std::int64_t(state.iterations() * n));
    state.SetBytesProcessed(std::int64_t(state.iterations() * in.offsets[n]));
    state.counters["vsXXH3"] = elapsed / double(state.iterations()) / xxh3Seconds(in, n);
    state.counters["vsXXH3InPlace"] = elapsed / double(state.iterations()) / xxh3InPlaceSeconds(in, n);
    state.counters["bytesPerValue"] = double(in.offsets[n]) / double(n);
}
BENCHMARK(BM_CalcHashWithoutTime)->Arg(kValues)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_XXH3OverEncoding(benchmark::State& state)
{
    const Inputs& in = inputs();
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state)
        xxh3All(in, n);
    state.SetItemsProcessed(std::int64_t(state.iterations() * n));
    state.SetBytesProcessed(std::int64_t(state.iterations() * in.offsets[n]));
}
BENCHMARK(BM_XXH3OverEncoding)->Arg(kValues)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_XXH3InPlace(benchmark::State& state)
{
    const Inputs& in = inputs();
    const auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state)
        xxh3InPlaceAll(in, n);
    state.SetItemsProcessed(std::int64_t(state.iterations() * n));
}
BENCHMARK(BM_XXH3InPlace)->Arg(kValues)->Arg(64)->Unit(benchmark::kMicrosecond);

// What reading the hashed fields costs by itself: one field of each stretch
// of the value that the hash reads (the pixel transform's own elements left
// out), folded together without a digest or a camera. Its vsXXH3 is the
// least CalcHashWithoutTime can cost over the bare digest while the hashed
// fields lie where they do in the value.
void BM_ReadHashedFields(benchmark::State& state)
{
    const Inputs& in = inputs();
    const auto n = static_cast<std::size_t>(state.range(0));
    const double start = cpuSeconds();
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i) {
            const QVRenderParams& p = *in.params[i];
            const QVRenderState& s = p.state;
            std::uint64_t sum = std::bit_cast<std::uint64_t>(s.resolution.x) + std::uint64_t(s._renderFormat)
                + std::uint64_t(s.fullViewRender) + reinterpret_cast<std::uintptr_t>(s.nodeSet)
                + std::uint64_t(p.getWidth()) + std::uint64_t(p.getRenderQuality())
                + std::uint64_t(p.getTextRenderQuality()) + std::uint64_t(p.getDo3DIntersectionAntialiasing())
                + std::bit_cast<std::uint64_t>(p.getMotionBlurDuration()) + std::uint64_t(p.getShowDepthOfField())
                + std::uint64_t(p.getBackgroundMode())
                + std::bit_cast<std::uint64_t>(p.getRenderBoundsField().x)
                + std::bit_cast<std::uint64_t>(p.getRenderGateField().height) + std::uint64_t(p.hasROI())
                + std::uint64_t(p.getFlipVertically()) + std::uint64_t(p.getWorkingColorSpace().isNull())
                + std::uint64_t(p.getOutputColorSpaceField().isNull())
                + std::uint64_t(p.getGamutClipColorSpace().isNull()) + std::uint64_t(p.hasPixelTransform())
                + reinterpret_cast<std::uintptr_t>(p.getHostInputStreams())
                + std::bit_cast<std::uint64_t>(p.getExtraScale().x)
                + reinterpret_cast<std::uintptr_t>(p.getCamera().get()) + std::uint64_t(p.getDisplaySlivers())
                + std::uint64_t(p.getRenderingTechnology().getFlags());
            benchmark::DoNotOptimize(sum);
        }
    }
    const double elapsed = cpuSeconds() - start;
    state.SetItemsProcessed(std::int64_t(state.iterations() * n));
    state.counters["vsXXH3"] = elapsed / double(state.iterations()) / xxh3Seconds(in, n);
}
BENCHMARK(BM_ReadHashedFields)->Arg(kValues)->Arg(64)->Unit(benchmark::kMicrosecond);

// The part of CalcHashWithoutTime that is the cameras' work: the world-to-
// film matrix of every value that has a camera, the call the hash makes for
// it, on the same values in the same order. Its vsXXH3 is that work alone
// over the bare digest of the whole encodings, so CalcHashWithoutTime's
// vsXXH3 less this one is what the rest of the hash costs.
void BM_CameraWorldToFilm(benchmark::State& state)
{
    const Inputs& in = inputs();
    const auto n = static_cast<std::size_t>(state.range(0));
    const double start = cpuSeconds();
    std::size_t cameras = 0;
    for (auto _ : state) {
        cameras = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (const VxCamera* camera = in.params[i]->getCamera().get()) {
                benchmark::DoNotOptimize(camera->worldToFilmMatrix());
                ++cameras;
            }
        }
    }
    const double elapsed = cpuSeconds() - start;
    state.SetItemsProcessed(std::int64_t(state.iterations() * n));
    state.counters["vsXXH3"] = elapsed / double(state.iterations()) / xxh3Seconds(in, n);
    state.counters["cameras"] = double(cameras);
}
BENCHMARK(BM_CameraWorldToFilm)->Arg(kValues)->Arg(64)->Unit(benchmark::kMicrosecond);

} // namespace
