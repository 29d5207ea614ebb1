// Composition and decomposition of the object transform as every scene node
// does it: transform order 0, rotation order 4.

#include <kernwell/KWMatrix44Tmpl.h>

#include <benchmark/benchmark.h>

namespace {

// Four loops time the composing of a matrix, two of them together with the decomposition back into
// parameters, each once with rotation and once without. One input grows by 1e-6 a pass so that
// neighbouring passes do not get the same arguments, and DoNotOptimize keeps the results from
// being dropped.
void BM_SetThenGetTransformation(benchmark::State& state)
{
    double angle = 0.1;
    for (auto _ : state) {
        KWMatrix44Tmpl<double> m;
        m.setTransformation(10, -20, 5, angle, 0.4, -0.7, 1.5, 2, 0.75, 0, 0, 0.5, 0.5, 0, 1,
                            kScaleRotateTranslate, kRotationOrderZXY);
        KWMatrix44Parameters<double> p;
        // Set before the call, so that the matrix is taken apart in the order it was composed
        // with.
        p.rotationOrder = kRotationOrderZXY;
        bool ok = m.getTransformation(p);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(p);
        angle += 1e-6;
    }
}
BENCHMARK(BM_SetThenGetTransformation);

// No rotation and no shear: the composition takes its shortcut.
void BM_SetThenGetTransformationShortcut(benchmark::State& state)
{
    // The moving input is the translation here: a changing angle would leave the shortcut.
    double tx = 10;
    for (auto _ : state) {
        KWMatrix44Tmpl<double> m;
        m.setTransformation(tx, -20, 5, 0, 0, 0, 1.5, 2, 0.75, 0, 0, 0.5, 0.5, 0, 1, kScaleRotateTranslate,
                            kRotationOrderZXY);
        KWMatrix44Parameters<double> p;
        p.rotationOrder = kRotationOrderZXY;
        bool ok = m.getTransformation(p);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(p);
        tx += 1e-6;
    }
}
BENCHMARK(BM_SetThenGetTransformationShortcut);

// Composition alone; set against BM_SetThenGetTransformation, the difference is the cost of
// getTransformation.
void BM_SetTransformation(benchmark::State& state)
{
    double angle = 0.1;
    for (auto _ : state) {
        KWMatrix44Tmpl<double> m;
        m.setTransformation(10, -20, 5, angle, 0.4, -0.7, 1.5, 2, 0.75, 0, 0, 0.5, 0.5, 0, 1,
                            kScaleRotateTranslate, kRotationOrderZXY);
        benchmark::DoNotOptimize(m);
        angle += 1e-6;
    }
}
BENCHMARK(BM_SetTransformation);

void BM_SetTransformationShortcut(benchmark::State& state)
{
    double tx = 10;
    for (auto _ : state) {
        KWMatrix44Tmpl<double> m;
        // Apart from tx, only the three angles differ from the call in BM_SetTransformation.
        m.setTransformation(tx, -20, 5, 0, 0, 0, 1.5, 2, 0.75, 0, 0, 0.5, 0.5, 0, 1, kScaleRotateTranslate,
                            kRotationOrderZXY);
        benchmark::DoNotOptimize(m);
        tx += 1e-6;
    }
}
BENCHMARK(BM_SetTransformationShortcut);

} // namespace
