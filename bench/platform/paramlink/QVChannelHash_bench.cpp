// Hashing channel trees with KWHashWriteStream, against the bare digest.
//
// The tree is project-like and random: 320 objects, each a folder of value
// channels (doubles, Booleans, positions, colours, a text channel and a
// nested folder), about half of the leaves animated with 4 to 60 keys of
// mixed interpolation, the Bézier keys with random tangents (argument 1) or
// without tangents (argument 0, to show the cost of the walk apart from
// formatting the tangents' text). Its hash
// encoding is a few MB with well over 65,536 random numbers in it, so the
// caches and the branch predictor cannot learn the walk.
//
// - HashChannelTree: reset, writeHeader/writeBody of the root, getHash.
// - XXH3OverEncoding: XXH3-128 in one call over the exact bytes the hash
//   stream digests (recorded once by EncodingRecorder, which encodes
//   independently; setup checks that both give the same hash).
// - HashEachChannel: getHash() of every leaf channel in turn (a fresh stream
//   per channel, as the per-frame callers do), against XXH3-128 over each
//   leaf's own bytes (XXH3EachChannel).
// - HashChannelTreeAfterEdit: the first hash after every curve published a
//   new state (each curve's encoding is made and kept again).
// The counter vsXXH3 of the hash benchmarks is their CPU time over the bare
// digest's on the same bytes, measured in the same run. keptMB is what the
// curve states keep of their encodings, statesMB the states' whole footprint
// (those bytes included).
//
// Measured on a shared 8-core machine (medians of 3 to 5 repetitions; the
// machine was loaded, so figures spread), tree with tangents (8.7 MB of
// encoding):
// - before buffering (one XXH3 update per value, virtual calls, scopes and a
//   std::string per tangent): HashChannelTree 412 MB/s, 30x XXH3;
//   HashEachChannel 266 MB/s, 34x;
// - buffered, records, tangent text formatted into the buffer:
//   HashChannelTree 16.8-19.4x, HashEachChannel 14.4-17.0x; without tangents
//   (5.4 MB) 6.8-10.6x and 5.9-6.3x. Most of what remained was std::to_chars:
//   the frozen encoding holds the tangents' shortest decimal text, about
//   45 ns a number against 9 ns of XXH3 for a whole Bézier keypoint.
// - each curve state keeping its encoding (so an unchanged curve is copied,
//   not formatted): HashChannelTree 2.9-3.3x with tangents, 3.2-3.5x
//   without; HashEachChannel 2.4-3.5x and 2.7-3.0x. What remains is mostly
//   memory: the first touch of each channel's curve state and copying its
//   kept bytes. The first hash after an edit costs a little more than
//   hashing did before (HashChannelTreeAfterEdit 22-23x with tangents,
//   14-16x without; 20x and 12x measured side by side with keeping turned
//   off), and the kept encodings take 8.2 MB (4.9 MB without tangents)
//   beside 13.7 MB (14.1 MB) of states.

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelText.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveData.h>
#include <paramlink/QVKeyframe.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>

#include <cmtime/CMTime.h>

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <time.h>

namespace {

// Records the bytes a hash stream digests, following the encoding documented
// in KWHashWriteStream.h (written out again here, not taken from it).
class EncodingRecorder final : public KWSerializerWriteStream {
public:
    std::vector<std::uint8_t> bytes;

    bool isHashStream() const override { return true; }
    void reset() override { bytes.clear(); }
    void close() override {}
    void startElement(std::uint32_t tag) override
    {
        byte(0xFE);
        le(tag);
    }
    void endElement() override { byte(0xFF); }
    void writeBlankLine() override {}

    void writeValue(std::int32_t v) override { typed(v); }
    void writeValue(std::uint32_t v) override { typed(v); }
    void writeValue(std::uint64_t v) override { typed(v); }
    void writeValue(bool v) override { typed(v); }
    void writeValue(double v) override { typed(v); }
    void writeValue(float v) override { typed(v); }
    void writeValue(const CMTime& v) override { typed(v); }
    void writeValue(const KWString& v) override { text(v.toUTF8()); }
    void writeValue(const char* v) override { text(v); }

    void writeAttribute(std::uint32_t code, const KWString& v) override { le(code); text(v.toUTF8()); }
    void writeAttribute(std::uint32_t code, const char* v) override { le(code); text(v); }
    void writeAttribute(std::uint32_t code, std::uint32_t v) override { le(code); typed(v); }
    void writeAttribute(std::uint32_t code, std::int32_t v) override { le(code); typed(v); }
    void writeAttribute(std::uint32_t code, std::uint64_t v) override { le(code); typed(v); }
    void writeAttribute(std::uint32_t code, bool v) override { le(code); typed(v); }
    void writeAttribute(std::uint32_t code, double v) override { le(code); typed(v); }
    void writeAttribute(std::uint32_t code, float v) override { le(code); typed(v); }
    void writeAttribute(std::uint32_t code, const CMTime& v) override { le(code); typed(v); }
    void writeAttribute(std::uint32_t code, const KWUUID& v) override
    {
        le(code);
        byte(0x0C);
        le(v.w0);
        le(v.w1);
        le(v.w2);
        le(v.w3);
    }

protected:
    void writeValueText(std::string_view utf8) override { text(utf8); }
    void writeAttributeText(std::uint32_t code, std::string_view utf8) override
    {
        le(code);
        text(utf8);
    }

private:
    void byte(std::uint8_t b) { bytes.push_back(b); }
    template <class T>
    void le(T v)
    {
        auto u = static_cast<std::make_unsigned_t<T>>(v);
        for (std::size_t i = 0; i < sizeof(T); ++i, u = static_cast<decltype(u)>(u >> 8))
            bytes.push_back(static_cast<std::uint8_t>(u));
    }
    void typed(std::int32_t v) { byte(0x01); le(v); }
    void typed(std::uint32_t v) { byte(0x02); le(v); }
    void typed(std::uint64_t v) { byte(0x04); le(v); }
    void typed(bool v) { byte(0x06); byte(v ? 1 : 0); }
    void typed(float v) { byte(0x07); le(std::bit_cast<std::uint32_t>(v)); }
    void typed(double v) { byte(0x08); le(std::bit_cast<std::uint64_t>(v)); }
    void typed(const CMTime& t)
    {
        byte(0x0A);
        le(std::int64_t(t.value));
        le(std::int32_t(t.timescale));
        le(std::uint32_t(t.flags));
    }
    void text(std::string_view s)
    {
        byte(0x09);
        le(static_cast<std::uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
};

KWHash128 toHash128(XXH128_hash_t d)
{
    return KWHash128(static_cast<std::uint32_t>(d.high64 >> 32), static_cast<std::uint32_t>(d.high64),
                     static_cast<std::uint32_t>(d.low64 >> 32), static_cast<std::uint32_t>(d.low64));
}

void animate(QVChannel& channel, std::mt19937_64& random, bool tangents)
{
    std::uniform_int_distribution<int> count(4, 60);
    std::uniform_int_distribution<std::int64_t> step(1, 900);
    std::uniform_real_distribution<double> value(-1000, 1000);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_real_distribution<double> slope(-200, 200);
    const std::int32_t timescale = unit(random) < 0.5 ? 600 : 30000;
    const std::uint32_t kinds[] = {kQVInterpolationLinear, kQVInterpolationBezier, kQVInterpolationBezier,
                                   kQVInterpolationConstant, kQVInterpolationEaseIn};
    std::vector<QVKeyframe> keys(static_cast<std::size_t>(count(random)));
    std::int64_t t = step(random);
    for (QVKeyframe& k : keys) {
        k.time = CMTimeMake(t, timescale);
        t += step(random);
        k.value = value(random);
        k.interpolation = kinds[random() % 5];
        if (tangents && k.interpolation == kQVInterpolationBezier) {
            k.inTangentTime = -unit(random);
            k.inTangentValue = slope(random);
            k.outTangentTime = unit(random);
            k.outTangentValue = slope(random);
        }
        k.flags = random() % 8 == 0 ? std::uint32_t(random() % 16) : 0;
        k.enabled = random() % 20 != 0;
        k.locked = random() % 20 == 0;
    }
    channel.getCurve()->setKeyframes(std::move(keys));
}

struct Tree {
    QVChannelFolder root{nullptr, "Scene", 1};
    std::vector<QVChannel*> leaves;
    std::vector<std::uint8_t> encoding;
    // Each leaf's own encoding, for the per-channel baseline.
    std::vector<std::vector<std::uint8_t>> leafEncodings;

    explicit Tree(bool tangents)
    {
        std::mt19937_64 random(20261217);
        std::uniform_real_distribution<double> value(-1000, 1000);
        std::uint32_t id = 2;
        for (int o = 0; o < 320; ++o) {
            auto* object = new QVChannelFolder(nullptr, KWString("Object " + std::to_string(o)), &root, id++, 0);
            auto* transform = new QVChannelFolder(nullptr, "Transform", object, id++, 0);
            new QVChannelPosition("Position", transform, id++, 0, 3);
            new QVChannelDouble(0.0, "Rotation", transform, id++, 0);
            new QVChannelPosition("Scale", transform, id++, 0, 2);
            new QVChannelPosition("Anchor Point", transform, id++, 0, 2);
            new QVChannelDouble(100.0, "Opacity", object, id++, 0);
            new QVChannelBool(true, "Visible", object, id++, 0);
            new QVChannelColor("Color", object, id++, 0);
            new QVChannelText(KWString("Title " + std::to_string(random() % 100000)), "Text", object, id++, 0);
            auto* filter = new QVChannelFolder(nullptr, "Blur", object, id++, 0);
            new QVChannelDouble(0.0, "Amount", filter, id++, 0);
            new QVChannelDouble(0.0, "Angle", filter, id++, 0);
            new QVChannelBool(false, "Crop", filter, id++, 0);
        }
        for (QVChannelBase* c : root.getAllDescendantsFlattened()) {
            auto* channel = dynamic_cast<QVChannel*>(c);
            if (channel == nullptr || channel->getCurve() == nullptr)
                continue;
            leaves.push_back(channel);
            channel->setInitialValue(value(random), false);
            if (random() % 2 == 0)
                animate(*channel, random, tangents);
        }

        EncodingRecorder recorder;
        writeTree(recorder);
        encoding = recorder.bytes;
        KWHashWriteStream stream;
        writeTree(stream);
        check(stream.getHash() == toHash128(XXH3_128bits(encoding.data(), encoding.size())), "tree");
        for (QVChannel* leaf : leaves) {
            recorder.reset();
            leaf->writeHeader(recorder, false);
            leaf->writeBody(recorder, false, true, true);
            recorder.endElement();
            leafEncodings.push_back(recorder.bytes);
            check(leaf->getHash() == toHash128(XXH3_128bits(recorder.bytes.data(), recorder.bytes.size())), "leaf");
        }
    }

    void writeTree(KWSerializerWriteStream& stream)
    {
        root.writeHeader(stream, false);
        root.writeBody(stream, false, true, true);
        stream.endElement();
    }

    static void check(bool ok, const char* what)
    {
        if (!ok) {
            std::fprintf(stderr, "hash stream and recorded encoding disagree (%s)\n", what);
            std::abort();
        }
    }
};

// Argument 1: the Bézier keys have tangents; 0: none has.
Tree& tree(std::int64_t tangents)
{
    static Tree* const withTangents = new Tree(true);
    static Tree* const without = new Tree(false);
    return tangents ? *withTangents : *without;
}

// CPU time of this thread: the machine may be shared, and the ratios should
// not depend on what else runs.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Mean CPU seconds of one call of f, over at least half a second.
template <class F>
double meanSeconds(F&& f)
{
    const double start = cpuSeconds();
    int calls = 0;
    do {
        f();
        ++calls;
    } while (cpuSeconds() - start < 0.5);
    return (cpuSeconds() - start) / calls;
}

double xxh3TreeSeconds(const Tree& t)
{
    return meanSeconds([&] { benchmark::DoNotOptimize(XXH3_128bits(t.encoding.data(), t.encoding.size())); });
}

double xxh3LeavesSeconds(const Tree& t)
{
    return meanSeconds([&] {
        for (const auto& bytes : t.leafEncodings)
            benchmark::DoNotOptimize(XXH3_128bits(bytes.data(), bytes.size()));
    });
}

void BM_HashChannelTree(benchmark::State& state)
{
    Tree& t = tree(state.range(0));
    KWHashWriteStream stream;
    const double start = cpuSeconds();
    for (auto _ : state) {
        stream.reset();
        t.writeTree(stream);
        benchmark::DoNotOptimize(stream.getHash());
    }
    const double elapsed = cpuSeconds() - start;
    state.SetBytesProcessed(std::int64_t(state.iterations() * t.encoding.size()));
    state.counters["vsXXH3"] = elapsed / double(state.iterations()) / xxh3TreeSeconds(t);
    state.counters["encodingMB"] = double(t.encoding.size()) / 1e6;
    // Memory: the encodings kept with the curve states, against the states'
    // own footprint (which includes them).
    double kept = 0, states = 0;
    for (QVChannel* leaf : t.leaves) {
        const std::shared_ptr<const QVCurveData> d = leaf->getCurve()->snapshot();
        kept += double(d->hashEncoding.footprint());
        states += double(d->footprint());
    }
    state.counters["keptMB"] = kept / 1e6;
    state.counters["statesMB"] = states / 1e6;
}
BENCHMARK(BM_HashChannelTree)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The first hash of every curve state: before each hash (untimed) every
// curve publishes a new state equal to its last, as an edit would, so the
// hash builds and keeps every curve's encoding again.
void BM_HashChannelTreeAfterEdit(benchmark::State& state)
{
    Tree& t = tree(state.range(0));
    KWHashWriteStream stream;
    double elapsed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (QVChannel* leaf : t.leaves) {
            QVCurve* curve = leaf->getCurve();
            curve->setDefaultValue(curve->getDefaultValue());
        }
        state.ResumeTiming();
        const double start = cpuSeconds();
        stream.reset();
        t.writeTree(stream);
        benchmark::DoNotOptimize(stream.getHash());
        elapsed += cpuSeconds() - start;
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * t.encoding.size()));
    state.counters["vsXXH3"] = elapsed / double(state.iterations()) / xxh3TreeSeconds(t);
}
BENCHMARK(BM_HashChannelTreeAfterEdit)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_XXH3OverEncoding(benchmark::State& state)
{
    const Tree& t = tree(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(XXH3_128bits(t.encoding.data(), t.encoding.size()));
    state.SetBytesProcessed(std::int64_t(state.iterations() * t.encoding.size()));
}
BENCHMARK(BM_XXH3OverEncoding)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

std::size_t leafBytes(const Tree& t)
{
    std::size_t n = 0;
    for (const auto& bytes : t.leafEncodings)
        n += bytes.size();
    return n;
}

void BM_HashEachChannel(benchmark::State& state)
{
    Tree& t = tree(state.range(0));
    const double start = cpuSeconds();
    for (auto _ : state)
        for (QVChannel* leaf : t.leaves)
            benchmark::DoNotOptimize(leaf->getHash());
    const double elapsed = cpuSeconds() - start;
    state.SetBytesProcessed(std::int64_t(state.iterations() * leafBytes(t)));
    state.SetItemsProcessed(std::int64_t(state.iterations() * t.leaves.size()));
    state.counters["vsXXH3"] = elapsed / double(state.iterations()) / xxh3LeavesSeconds(t);
}
BENCHMARK(BM_HashEachChannel)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_XXH3EachChannel(benchmark::State& state)
{
    const Tree& t = tree(state.range(0));
    for (auto _ : state)
        for (const auto& bytes : t.leafEncodings)
            benchmark::DoNotOptimize(XXH3_128bits(bytes.data(), bytes.size()));
    state.SetBytesProcessed(std::int64_t(state.iterations() * leafBytes(t)));
    state.SetItemsProcessed(std::int64_t(state.iterations() * t.leaves.size()));
}
BENCHMARK(BM_XXH3EachChannel)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
