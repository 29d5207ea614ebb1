// Groups: the bounds rectangle and the static hash of a group of 100, 1,000
// and 10,000 members (goal: linear, 1,000 members within 12× of 100), and
// baking a position channel of 10,000 keyframes into a group; each against
// a bare baseline loop over the same data in the same program.
//
// Inputs: members at random places; 65,536 random render times cycled for
// the bounds; random keyframe values for baking.
//
// Measured (RelWithDebInfo, 8 shared cores, CPU time, medians of 3
// repetitions in one run; the loads of each row are given below):
//
//                      100 members   1,000      10,000     1,000/100  10,000/1,000
//   bounds             16–34 µs      177–419 µs 3.0–4.4 ms 10.8–12.5× 7–24×
//   bare union         0.57–0.70 µs  6.0–7.0 µs 61–72 µs   10×        10×
//   static hash        0.42 ms       5.5 ms     59 ms      13.2×      10.6×
//   bare records       2.2 µs        22 µs      223 µs     10×        10.3×
//
// Neither operation holds anything that grows with the group per member: a
// member's bounds read its own activity, opacity, rectangle and transform
// channels; its static hash writes its own channel tree (the visited list
// is the stack of objects being hashed, two deep here). From 1,000 to
// 10,000 members both grow by the member count. The step from 100 to 1,000
// is the memory: a member with its channel tree takes about 62 KB, so 100
// members (6 MB) stay in the caches between runs and 1,000 (62 MB) do not;
// each channel read then waits on a chain of its own allocations (channel,
// curve state, published curve data). Both operations now ask for that
// memory a few members ahead (below).
//
// The bounds read each member's opacity, as contributing members are the
// opaque ones; before that was mended no plain element's opacity was found
// and every member counted. Baking wrote each key on its own (4 s,
// quadratic) until the keys were written back in one edit.
//
// Static hash, before and after (the same machine, load 5 to 8, medians of
// 3): 0.57 ms, 15.5 ms and 137 ms (27×, 8.9×) when every channel held its
// own copy of its name and the walk waited for each link of each member's
// tree; now 0.43 ms, 5.7 ms and 61 ms (13×, 10.8×). The channels of a class
// share their names' storage (a member's tree shrinks by a quarter and the
// names stay in the cache), and the group's walk asks for its members'
// trees ahead (QVHashAhead, QVChannelPrefetch): four members ahead the
// member's object and timing, then, one link deeper every 24 steps of the
// walk, the folders' child lists, the children, their curves and the
// curves' states. Every member is still hashed from its channels. Eight
// runs of 100 then 1,000 members, one process each, interleaved with the
// other helpers' work, give a ratio from 12.4 to 13.4 (medians of the
// rounds): just short of the 12× goal. What is left is mostly asking for
// the memory (about 400 cache lines a member) and the benchmark's own pass
// that drops every member's stored hash, which walks the member list.
// Measured again on a quieter machine (load 1 to 5, medians of 3, three
// runs): 0.43-0.65 ms and 6.0-9.0 ms, 13.8-13.9x. Tried then and not kept:
// members asked for eight ahead instead of four (13.5-15.4x); a link
// followed 12 steps after it was asked for instead of 24 (13.5-14.4x), or
// 48 (19-21x). The benchmark's own pass dropping the stored hashes costs
// 1.2 us for 100 members and 15 us for 1,000: nothing of the ratio.
//
// Out of the caches (BM_GroupStaticHashOutOfCache): each size hashed over a
// pool of groups holding 2,000 members in all, so that no run finds its
// group cached, as the 1,000- and 10,000-member groups never are. First
// runs (load below 2, medians of 3): 100 members 0.91 ms, 1,000 8.9 ms,
// 10,000 88 ms: 9.8x and 9.8x, and 1,000 members take the same time in or
// out of a pool. The per-member cost is flat from 100 to 10,000 members
// once the memory is the same; the single-group rows above measure, from
// 100 to 1,000, the step from the caches to memory (12.7x to 13.6x in the
// same runs).
//
// Third round (denser channel trees): a member's hash read 357 lines from
// memory (cache simulation of one run over 1,000 members): the node object
// with its embedded channels (17 KB, about 260 lines, nearly all of it
// read), each value channel's separately allocated curve, and the published
// states of the 21 curves of a member whose class had set its own limits or
// value on them. Now a channel builds its curve inside itself, next to what
// the hash reads (334 lines), and curves without keys that hold alike
// states share one (19 of those 21 are alike in every member; 298 lines).
// Every channel and curve is still read and hashed. Interleaved runs
// against the build before (randomly interleaved repetitions, medians of 5,
// four runs each, load 2 to 3): 1,000/100 from 13.1-14.0x (median 13.3x)
// to 12.6-13.3x (median 12.9x); at the machine's faster clock 100 members
// 0.44-0.46 ms -> 0.41-0.42 ms, 1,000 members 5.7-6.4 ms -> 5.3-5.6 ms. With
// the command above (medians of 3), the build before gave 0.43-0.45 ms and
// 5.6-5.7 ms (12.4-13.3x) and out of the caches 0.56 ms and 5.8 ms (10.3x);
// now 0.42 ms and 5.5 ms (13.2x; 12.8x in a run at the slower clock) and out
// of the caches 0.55 ms and 5.4 ms (9.9x). The clock of this shared
// machine swings by half between runs minutes apart; the ratios above are
// the ones measured within a run. Still short of 12x: the rest of the lines
// are the node's own channels, which a hash reads whole.
// With every change merged (three runs, randomly interleaved repetitions,
// medians of 5, load 1 to 4): one group 0.39-0.63 ms, 5.1-7.9 ms and
// 54-84 ms (1,000/100: 12.6x, 14.0x, 13.0x; 10,000/1,000: 10.6-11.0x); out
// of the caches 0.56-0.83 ms, 5.5-8.2 ms and 55-83 ms (9.8x, 11.8x, 9.8x;
// 8.9-10.2x).
//
// Bounds rows: three interleaved runs against the build before the change
// (8 shared cores, load 3 to 7), which gave 54–84 µs, 0.78–1.2 ms and
// 32–51 ms (1,000/100: 9–25×). A member without keys now keeps its local
// matrix and opacity for as long as no curve or chain of the process
// changes (QVChannel::valueGeneration), so a member reads about a dozen
// lines of memory instead of some ninety (channel, curve and curve state
// for each of its 15 channels), and the group asks for those of the members
// a few places ahead while it computes the current one. About 160 ns a
// member in the caches (100 members), against 6 ns for the bare union.
// The spread is the shared machine: runs at the low end and at the high
// end came minutes apart with the same binary.

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWBox.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVCurve.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kTimes = 65536;

class BenchSquare : public QVElement {
public:
    BenchSquare(double w, double h) : QVElement(nullptr, KWString("Square"), 0), _w(w), _h(h) {}
    void getBounds(KWRect<double>* rect, const QVRenderState&) override
    {
        *rect = KWRect<double>(-_w / 2, -_h / 2, _w, _h);
    }

private:
    double _w;
    double _h;
};

struct GroupFixture {
    std::unique_ptr<QVGroup> group;
    std::vector<QVRenderState> states;
    std::vector<KWRect<double>> rects; // the members' rectangles, for the baseline

    explicit GroupFixture(int members, std::size_t times = kTimes, unsigned seed = 11)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> place(-2000, 2000);
        std::uniform_real_distribution<double> size(1, 400);
        group = std::make_unique<QVGroup>(nullptr, KWString("Group"), 0);
        QVSceneNode* last = nullptr;
        for (int i = 0; i < members; ++i) {
            const double w = size(random), h = size(random), x = place(random), y = place(random);
            auto* square = new BenchSquare(w, h);
            square->setTranslation(x, y, 0, kCMTimeZero);
            group->addDescendantAfter(square, last);
            last = square;
            rects.emplace_back(x - w / 2, y - h / 2, w, h);
        }
        std::uniform_int_distribution<std::int64_t> frame(0, 1 << 24);
        states.resize(times);
        for (QVRenderState& state : states)
            state.time = CMTimeMake(frame(random), 30);
    }
};

// One fixture per size, made on first use and kept, so that every size's
// members stay where they were placed for all of its runs.
GroupFixture& fixture(int members)
{
    static std::map<int, std::unique_ptr<GroupFixture>> fixtures;
    std::unique_ptr<GroupFixture>& f = fixtures[members];
    if (!f)
        f = std::make_unique<GroupFixture>(members);
    return *f;
}

void BM_GroupOriginalBounds(benchmark::State& state)
{
    GroupFixture& f = fixture(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        KWRect<double> r(0, 0, -1, -1);
        f.group->getOriginalBounds(&r, f.states[i++ & (kTimes - 1)]);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GroupOriginalBounds)->Arg(100)->Arg(1000)->Arg(10000);

// Baseline: uniting the members' rectangles, already placed.
void BM_BareRectUnion(benchmark::State& state)
{
    GroupFixture& f = fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        KWRect<double> r(0, 0, -1, -1);
        for (const KWRect<double>& m : f.rects)
            r |= m;
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareRectUnion)->Arg(100)->Arg(1000)->Arg(10000);

// The group's static hash with every member's stored hash dropped first, so
// that all are computed again.
void hashAgain(GroupFixture& f, KWHashWriteStream& stream)
{
    f.group->invalidateStaticHash();
    for (QVSceneNode* member : f.group->descendantList())
        member->invalidateStaticHash();
    QVObjectList visited;
    benchmark::DoNotOptimize(f.group->getStaticHash(stream, visited));
}

void BM_GroupStaticHash(benchmark::State& state)
{
    GroupFixture& f = fixture(static_cast<int>(state.range(0)));
    KWHashWriteStream stream;
    for (auto _ : state)
        hashAgain(f, stream);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GroupStaticHash)->Arg(100)->Arg(1000)->Arg(10000);

// Groups of one size, enough of them that together they hold kPoolMembers
// members (about 125 MB of channel trees, several times the last-level
// cache): hashing them in turn, each run finds its group out of the caches,
// whatever the group's size. Alone, a group of 100 members (6 MB) stays in
// the caches from one run to the next and a group of 1,000 does not, so the
// single-group rows above compare a cached group with one read from memory.
constexpr int kPoolMembers = 2000;

std::vector<std::unique_ptr<GroupFixture>>& pool(int members)
{
    static std::map<int, std::vector<std::unique_ptr<GroupFixture>>> pools;
    std::vector<std::unique_ptr<GroupFixture>>& p = pools[members];
    if (p.empty()) {
        const int count = std::max(1, kPoolMembers / members);
        for (int g = 0; g < count; ++g)
            p.push_back(std::make_unique<GroupFixture>(members, 1, 100 + static_cast<unsigned>(g)));
    }
    return p;
}

void BM_GroupStaticHashOutOfCache(benchmark::State& state)
{
    std::vector<std::unique_ptr<GroupFixture>>& groups = pool(static_cast<int>(state.range(0)));
    KWHashWriteStream stream;
    std::size_t next = 0;
    for (auto _ : state)
        hashAgain(*groups[next++ % groups.size()], stream);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GroupStaticHashOutOfCache)->Arg(100)->Arg(1000)->Arg(10000);

// Baseline: hashing as many random 64-byte records as there are members.
void BM_BareHashRecords(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::mt19937_64 random(5);
    std::vector<std::uint64_t> words(static_cast<std::size_t>(n) * 8);
    for (auto& w : words)
        w = random();
    KWHashWriteStream stream;
    for (auto _ : state) {
        KWHash128 sum;
        for (int m = 0; m < n; ++m) {
            stream.reset();
            stream.startElement(1);
            for (int k = 0; k < 8; ++k)
                stream.writeValue(words[static_cast<std::size_t>(m) * 8 + k]);
            stream.endElement();
            sum += stream.getHash();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareHashRecords)->Arg(100)->Arg(1000)->Arg(10000);

constexpr int kKeyframes = 10000;

void BM_GroupBakeKeyframes(benchmark::State& state)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(-1000, 1000);
    std::vector<double> values(kKeyframes);
    for (double& v : values)
        v = value(random);
    QVGroup group(nullptr, KWString("Group"), 0);
    group.setDimensionType(QVGroup::kDimension3D, false);
    group.setTranslation(100, 20, 0, kCMTimeZero);
    group.setRotation(0, 0, 0.3, kCMTimeZero);
    BenchSquare node(10, 10);
    QVCurve* curve = node.getPositionChannel().getX().getCurve();
    for (int k = 0; k < kKeyframes; ++k)
        curve->setKeyframe(CMTimeMake(k, 30), values[static_cast<std::size_t>(k)]);
    bool toLocal = true;
    for (auto _ : state) {
        if (toLocal)
            group.transformToLocal(&node);
        else
            group.transformToGlobal(&node);
        toLocal = !toLocal;
    }
    state.SetItemsProcessed(state.iterations() * kKeyframes);
}
BENCHMARK(BM_GroupBakeKeyframes)->Unit(benchmark::kMillisecond);

// Baseline: carrying 10,000 random points through a matrix.
void BM_BareTransformPoints(benchmark::State& state)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(-1000, 1000);
    std::vector<KWVector3<double>> points(kKeyframes);
    for (auto& p : points)
        p = KWVector3<double>(value(random), value(random), 0);
    KWMatrix44Tmpl<double> m;
    m.leftTranslate(100, 20, 0);
    for (auto _ : state) {
        double sum = 0;
        for (const auto& p : points)
            sum += m.transform(p).x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeyframes);
}
BENCHMARK(BM_BareTransformPoints)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
