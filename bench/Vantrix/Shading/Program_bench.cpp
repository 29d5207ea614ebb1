// Program generation of material-sized graphs (about 200 nodes) against a
// bare baseline: a hand-written string build of the same shader text.

#include <Vantrix/Shading/YDFunc.h>
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDProgram.h>
#include <Vantrix/Shading/YDTexture.h>

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

using namespace Tintwork;

namespace {

using Var = VarT<Node>;

// Both benchmarks wrap their index by the corpus size, so after 512 passes the same graphs come
// round again. The count need not be a power of two.
constexpr int kGraphs = 512;

struct Graph {
    Var color;
    int nodes = 0;
};

// Walks the graph depth first from root with a work list instead of recursion, and counts each
// distinct node once however many parents share it. The linear search through seen makes the cost
// quadratic in the node count, which is acceptable because it runs while the corpus is built,
// outside the timed loops.
int countNodes(const Var& root)
{
    std::vector<const Node*> seen;
    std::vector<Var> work{root};
    while (!work.empty()) {
        Var h = work.back();
        work.pop_back();
        bool known = false;
        for (const Node* n : seen)
            known = known || n == h.get();
        // inputs() hands over an entry per edge, so a shared node can wait in the work list
        // several times. The test therefore comes when an entry is popped, not when it is pushed.
        if (known)
            continue;
        seen.push_back(h.get());
        NodeList in;
        h->inputs(in);
        work.insert(work.end(), in.begin(), in.end());
    }
    return static_cast<int>(seen.size());
}

// A random lit material: colour and scalar parameters, the interpolated
// normal and position, two texture lookups and about 120 operations on them.
Graph makeGraph(std::mt19937& rng, const std::vector<Sampler2D>& samplers)
{
    // The lower bound stays above zero because one of these numbers becomes the upper edge of
    // smoothstep, whose lower edge is 0.0; GLSL leaves the result undefined unless the lower edge
    // is less than the upper.
    std::uniform_real_distribution<double> number(0.05, 4.0);
    std::vector<Var> vec3s;
    std::vector<Var> floats;
    // Both pools must hold something before the operations start, since pick and last read them
    // without testing for empty. With the two samplers of the corpus they start at 10 vectors and
    // 8 scalars.
    for (int i = 0; i < 6; ++i) {
        vec3s.push_back(Uniform(VxString::format("material%d", i), TypeFloat, ShapeVec3, material));
        floats.push_back(Uniform(VxString::format("param%d", i), TypeFloat, ShapeScalar, material));
    }
    vec3s.push_back(Var(vertex.gl_Normal));
    vec3s.push_back(Var(Var(vertex.gl_Vertex).xyz));
    Var uv = Var(vertex.gl_MultiTexCoord[0]).xy;
    for (const Sampler2D& s : samplers) {
        Var texel = s(uv);
        vec3s.push_back(Var(texel.rgb));
        floats.push_back(Var(texel.a));
    }
    auto pick = [&rng](std::vector<Var>& pool) -> Var {
        // Favour recent values so the graph grows deep as well as wide.
        std::size_t n = pool.size();
        // An offset of 0 has a chance of 1/4, 1 of 3/16, and so on. Draws beyond the pool are cut
        // to the oldest value: with n = 10, a draw of 3 gives pool[6] and a draw of 12 gives
        // pool[0].
        std::size_t back = std::min<std::size_t>(n - 1, std::geometric_distribution<std::size_t>(0.25)(rng));
        return pool[n - 1 - back];
    };
    // The first operand of each operation is the newest value of its kind,
    // which is computed per fragment, as in a material: the parameters enter
    // the lighting rather than forming long uniform-only chains.
    auto last = [](std::vector<Var>& pool) { return pool.back(); };
    // Both bounds are inclusive, so the default case below takes the value 11. Every case pushes
    // exactly one value, though several build more than one node on the way.
    std::uniform_int_distribution<int> op(0, 11);
    for (int i = 0; i < 120; ++i) {
        switch (op(rng)) {
        case 0: vec3s.push_back(last(vec3s) + pick(vec3s)); break;
        case 1: vec3s.push_back(last(vec3s) * pick(floats)); break;
        case 2: vec3s.push_back(normalize(last(vec3s) - pick(vec3s))); break;
        case 3: vec3s.push_back(mix(last(vec3s), pick(vec3s), pick(floats))); break;
        case 4: floats.push_back(max(dot(last(vec3s), pick(vec3s)), Var(0.0))); break;
        case 5: floats.push_back(pow(last(floats), Var(number(rng)))); break;
        case 6: floats.push_back(last(floats) * Var(number(rng)) + pick(floats)); break;
        case 7: vec3s.push_back(clamp(last(vec3s), Var(0.0), Var(1.0))); break;
        case 8: floats.push_back(length(last(vec3s))); break;
        case 9: vec3s.push_back(last(vec3s) * pick(vec3s)); break;
        case 10: floats.push_back(smoothstep(Var(0.0), Var(number(rng)), last(floats))); break;
        default: vec3s.push_back(reflect(last(vec3s), pick(vec3s))); break;
        }
    }
    Graph g;
    // The colour draws on the newest value of both pools. Operations that nothing later picked up
    // are not reachable from it, so they count neither in nodes nor in the generated text.
    g.color = Vec4(vec3s.back() + pick(vec3s) * floats.back(), Var(1.0));
    g.nodes = countNodes(g.color);
    return g;
}

// Built on the first call of corpus() and shared by both benchmarks, so that the baseline writes
// the text of the same graphs the generator works on.
struct Corpus {
    Corpus()
    {
        std::mt19937 rng(20261217);
        // The samplers have to exist before the first makeGraph call, which reads a texel from
        // each; all graphs share them.
        for (int i = 0; i < 2; ++i)
            samplers.emplace_back(VxString::format("map%d", i));
        for (int i = 0; i < kGraphs; ++i) {
            graphs.push_back(makeGraph(rng, samplers));
            // The text each graph generates, as the lines the baseline writes.
            KWPtr<Program> p(new Program());
            // The colour must be set before code() runs, and the two shaders are read only after
            // it, because code() fills their segments.
            p->fragmentProgram.gl_FragColor = graphs.back().color;
            p->code();
            texts.push_back({segments(p->vertexShader), segments(p->fragmentShader)});
        }
    }

    static std::vector<std::vector<std::string>> segments(const YDShaderBase& shader)
    {
        std::vector<std::vector<std::string>> out;
        for (const VxString& segment : shader.segments) {
            std::vector<std::string> lines;
            std::string s = segment.str();
            // Cuts the segment at its newlines and drops them: "a\nb\n" gives "a" with at moving
            // to 2, then "b" with at moving to 4, the size, which ends the loop.
            // BM_HandWrittenText puts the newlines back.
            for (std::size_t at = 0; at < s.size();) {
                std::size_t end = s.find('\n', at);
                lines.push_back(s.substr(at, end - at));
                at = end + 1;
            }
            out.push_back(lines);
        }
        return out;
    }

    std::vector<Sampler2D> samplers;
    std::vector<Graph> graphs;
    std::vector<std::pair<std::vector<std::vector<std::string>>, std::vector<std::vector<std::string>>>> texts;
};

Corpus& corpus()
{
    static Corpus c;
    return c;
}

// Graph construction is left out of the timing, while creating and releasing the Program is part
// of it. A fresh Program is made on each pass from a graph that is reused.
void BM_GenerateProgram(benchmark::State& state)
{
    Corpus& c = corpus();
    std::size_t i = 0;
    long nodes = 0;
    for (auto _ : state) {
        const Graph& g = c.graphs[i++ % c.graphs.size()];
        KWPtr<Program> p(new Program());
        p->fragmentProgram.gl_FragColor = g.color;
        p->code();
        benchmark::DoNotOptimize(p->fragmentShader.segments.data());
        nodes += g.nodes;
    }
    // Reports the mean size of the graphs visited: three passes over graphs of 180, 200 and 220
    // nodes would give 600 / 3 = 200.
    state.counters["nodes/graph"] = static_cast<double>(nodes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GenerateProgram)->Unit(benchmark::kMicrosecond);

// The bare baseline: writing the same two texts from their lines.
void BM_HandWrittenText(benchmark::State& state)
{
    // Fetched before the loop so that building the corpus, which may happen in this call, is not
    // timed. The strings inside the loop start empty, so their growth is part of the baseline's
    // cost.
    Corpus& c = corpus();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& t = c.texts[i++ % c.texts.size()];
        std::string vertexText, fragmentText;
        for (const auto& segment : t.first)
            for (const auto& line : segment) {
                vertexText += line;
                vertexText += '\n';
            }
        for (const auto& segment : t.second)
            for (const auto& line : segment) {
                fragmentText += line;
                fragmentText += '\n';
            }
        benchmark::DoNotOptimize(vertexText.data());
        benchmark::DoNotOptimize(fragmentText.data());
    }
}
BENCHMARK(BM_HandWrittenText)->Unit(benchmark::kMicrosecond);

} // namespace
