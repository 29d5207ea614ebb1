// Copying and releasing the intrusive pointer against std::shared_ptr: one
// atomic addition and one subtraction each, with the count beside the object
// (KWPtr) or in a control block made together with it (make_shared).
//
// Read the single-thread pair with care: libstdc++'s shared_ptr skips the
// atomic instructions while the process has never started a second thread,
// which KWPtr never does (its counts are shared across threads by design).
// The contended pair runs after threads exist and compares like with like.

#include <kernwell/KWPtr.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class Payload : public KWShared {
public:
    int value = 1;
};

struct PlainPayload {
    int value = 1;
};

void KWPtrCopyRelease(benchmark::State& state)
{
    static KWPtr<Payload> shared;
    if (state.thread_index() == 0)
        shared = KWMakePtr<Payload>();
    for (auto _ : state) {
        KWPtr<Payload> copy = shared;
        benchmark::DoNotOptimize(copy);
    }
    if (state.thread_index() == 0)
        shared.reset();
}

void SharedPtrCopyRelease(benchmark::State& state)
{
    static std::shared_ptr<PlainPayload> shared;
    if (state.thread_index() == 0)
        shared = std::make_shared<PlainPayload>();
    for (auto _ : state) {
        std::shared_ptr<PlainPayload> copy = shared;
        benchmark::DoNotOptimize(copy);
    }
    if (state.thread_index() == 0)
        shared.reset();
}

// Re-wrapping a raw pointer that is already held finds the attached count.
void KWPtrRewrapRaw(benchmark::State& state)
{
    KWPtr<Payload> owner = KWMakePtr<Payload>();
    Payload* raw = owner.get();
    for (auto _ : state) {
        KWPtr<Payload> again(raw);
        benchmark::DoNotOptimize(again);
    }
}

// A new object, its first pointer and its release: the count block is a
// second allocation for KWPtr, shared with the object for make_shared.
void KWPtrMakeRelease(benchmark::State& state)
{
    for (auto _ : state) {
        KWPtr<Payload> made = KWMakePtr<Payload>();
        benchmark::DoNotOptimize(made);
    }
}

void SharedPtrMakeRelease(benchmark::State& state)
{
    for (auto _ : state) {
        auto made = std::make_shared<PlainPayload>();
        benchmark::DoNotOptimize(made);
    }
}

} // namespace

BENCHMARK(KWPtrCopyRelease);
BENCHMARK(SharedPtrCopyRelease);
BENCHMARK(KWPtrCopyRelease)->Threads(2)->Name("KWPtrCopyRelease/contended");
BENCHMARK(SharedPtrCopyRelease)->Threads(2)->Name("SharedPtrCopyRelease/contended");
BENCHMARK(KWPtrRewrapRaw);
BENCHMARK(KWPtrMakeRelease);
BENCHMARK(SharedPtrMakeRelease);
