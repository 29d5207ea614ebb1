#include <paramlink/QVCurveChain.h>

#include <paramlink/QVCurveData.h>
#include <paramlink/QVCurveNode.h>
#include <paramlink/QVCurveNodeParam.h>

#include "detail/QVCurveEvaluate.h"
#include "detail/QVReadSection.h"
#include "detail/QVSnapshotSlot.h"

#include <kernwell/KWException.h>
#include <kernwell/KWString.h>

#include <cmtime/CMTimeHelpers.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

// How each node of a chain ends when the last snapshot holding it goes.
struct NodeControl {
    // true: destroy the node (deleted, or the chain went away); false: it was
    // removed and handed back, so only report that no snapshot holds it.
    std::atomic<bool> destroyOnRelease{true};
    std::atomic<bool> released{false};
};

struct NodeDeleter {
    NodeControl* control;

    void operator()(QVCurveNode* node) const
    {
        // This runs after the last reference is dropped, which every earlier
        // user's drop happens-before (the count's acquire-release), so the
        // node is no longer in use on any thread.
        if (control->destroyOnRelease.load(std::memory_order_acquire)) {
            delete node;
            delete control;
        } else {
            // The remover waits for this, then owns the node and the control
            // record; neither may be touched after the store.
            control->released.store(true, std::memory_order_release);
        }
    }
};

// Larger batches than this are a node's mistake, not a request to honour.
constexpr std::uint32_t kMaxBatchInput = 1u << 26;
// Input runs up to this size are kept on the stack.
constexpr std::uint32_t kStackSamples = 64;

const CMTime kDefaultSampleStep = CMTimeMake(1, 30);

// Evaluation of a chain snapshot over a curve snapshot. Node k's input is
// what the chain up to node k−1 gives; k = −1 is the curve alone.
class Evaluator {
public:
    Evaluator(const QVCurveChain::Contents& chain, const QVCurveData& curve, double evalArg)
        : _nodes(chain.nodes), _step(chain.sampleStep), _curve(curve), _evalArg(evalArg)
    {
    }

    std::ptrdiff_t indexOf(const QVCurveNode* upTo) const
    {
        if (!upTo)
            return -1;
        for (std::size_t i = 0; i < _nodes.size(); ++i)
            if (_nodes[i].get() == upTo)
                return std::ptrdiff_t(i);
        return std::ptrdiff_t(_nodes.size()) - 1;
    }

    double point(std::ptrdiff_t k, const CMTime& t) const
    {
        if (k < 0)
            return _curve.valueAt(t);
        QVCurveNode& node = *_nodes[std::size_t(k)];
        if (node.isPointToPoint()) {
            const double in = point(k - 1, node.isRemappingTime() ? node.getNeededTime(t) : t);
            return node.solveNode(t, _evalArg, in);
        }
        double result = 0;
        batch(k, t, _step, 1, &result);
        return result;
    }

    void samples(std::ptrdiff_t k, const CMTime& start, const CMTime& step, std::uint32_t count, double* out) const
    {
        if (count == 0)
            return;
        if (k < 0) {
            CMTime t = start;
            for (std::uint32_t i = 0; i < count; ++i) {
                out[i] = _curve.valueAt(t);
                t = KW_CMTimeSaferAdd(t, step);
            }
            return;
        }
        QVCurveNode& node = *_nodes[std::size_t(k)];
        if (!node.isPointToPoint()) {
            batch(k, start, step, count, out);
            return;
        }
        if (node.isRemappingTime()) {
            CMTime t = start;
            for (std::uint32_t i = 0; i < count; ++i) {
                out[i] = node.solveNode(t, _evalArg, point(k - 1, node.getNeededTime(t)));
                t = KW_CMTimeSaferAdd(t, step);
            }
            return;
        }
        // A run of plain point-to-point nodes is applied sample by sample,
        // so that each sample time is computed once for the whole run.
        std::ptrdiff_t first = k;
        while (first > 0) {
            const QVCurveNode& before = *_nodes[std::size_t(first - 1)];
            if (!before.isPointToPoint() || before.isRemappingTime())
                break;
            --first;
        }
        const bool onCurve = first == 0;
        if (!onCurve)
            samples(first - 1, start, step, count, out);
        CMTime t = start;
        for (std::uint32_t i = 0; i < count; ++i) {
            double v = onCurve ? _curve.valueAt(t) : out[i];
            for (std::ptrdiff_t m = first; m <= k; ++m)
                v = _nodes[std::size_t(m)]->solveNode(t, _evalArg, v);
            out[i] = v;
            t = KW_CMTimeSaferAdd(t, step);
        }
    }

private:
    // Node k in batch form: its needed range, the input from the chain
    // before it, then its solveNode(param).
    void batch(std::ptrdiff_t k, const CMTime& start, const CMTime& step, std::uint32_t count, double* out) const
    {
        QVCurveNode& node = *_nodes[std::size_t(k)];
        QVCurveNodeParam p;
        p.outputStart = p.inputStart = start;
        p.outputStep = p.inputStep = step;
        p.outputCount = p.inputCount = count;
        p.output = p.input = out;
        p.evalArg = _evalArg;
        node.getNeededRange(&p);

        struct Owned {
            double* buffer = nullptr;
            ~Owned() { delete[] buffer; }
        } owned;
        if (p.ownsInput && p.input != p.output)
            owned.buffer = p.input;

        if (p.inputCount > kMaxBatchInput)
            KW_THROW(KWIllegalArgumentException, KWString("curve node asked for too many input samples"));

        // A node that works in place but wants more samples than the output
        // holds gets a buffer of its own rather than a write past the output.
        if (p.input == p.output && p.inputCount > p.outputCount)
            p.input = nullptr;
        double local[kStackSamples];
        std::vector<double> heap;
        if (!p.input && p.inputCount > 0) {
            if (p.inputCount <= kStackSamples) {
                p.input = local;
            } else {
                heap.resize(p.inputCount);
                p.input = heap.data();
            }
        }

        if (p.inputCount > 0) {
            const bool sameTimes = CMTimeCompare(p.inputStart, p.outputStart) == 0 &&
                                   CMTimeCompare(p.inputStep, p.outputStep) == 0 && p.inputCount == p.outputCount;
            if (node.isRemappingTime() && sameTimes) {
                // A time-remapping node that keeps the output run reads each
                // input at the time it needs.
                CMTime t = p.outputStart;
                for (std::uint32_t i = 0; i < p.inputCount; ++i) {
                    p.input[i] = point(k - 1, node.getNeededTime(t));
                    t = KW_CMTimeSaferAdd(t, p.outputStep);
                }
            } else {
                samples(k - 1, p.inputStart, p.inputStep, p.inputCount, p.input);
            }
        }
        node.solveNode(p);
    }

    const QVCurveChain::Nodes& _nodes;
    CMTime _step;
    const QVCurveData& _curve;
    double _evalArg;
};

}  // namespace

struct QVCurveChain::State {
    // Urgent: a replaced state goes as soon as no reader can hold it, so that
    // deleted nodes are destroyed at once when nobody is evaluating.
    QVSnapshotSlot<Contents> contents{true};
};

namespace {

// Every chain starts empty with the default step: they all publish one
// snapshot of that, so that making (and deleting) a channel's chain costs no
// snapshot of its own. Never destroyed: chains outlive static destructors.
const QVSnapshotSlot<QVCurveChain::Contents>::Shared& emptyContents()
{
    static const auto* shared = new QVSnapshotSlot<QVCurveChain::Contents>::Shared(
        std::make_shared<const QVCurveChain::Contents>(QVCurveChain::Contents{{}, kDefaultSampleStep}));
    return *shared;
}

} // namespace

QVCurveChain::QVCurveChain() = default;

QVCurveChain::~QVCurveChain()
{
    // Nodes still held by a reader's snapshot go with that snapshot.
    if (State* state = _state.load(std::memory_order_acquire)) {
        state->contents.store(nullptr);
        delete state;
    }
}

QVCurveChain::State& QVCurveChain::writableState()
{
    State* state = _state.load(std::memory_order_relaxed);
    if (state == nullptr) {
        state = new State;
        state->contents.store(emptyContents());
        // Readers that see the pointer see a state that publishes something.
        _state.store(state, std::memory_order_release);
    }
    return *state;
}

std::shared_ptr<QVCurveNode> QVCurveChain::adopt(QVCurveNode* node)
{
    return std::shared_ptr<QVCurveNode>(node, NodeDeleter{new NodeControl});
}

void QVCurveChain::publish(Nodes nodes, const CMTime& sampleStep)
{
    writableState().contents.store(std::make_shared<const Contents>(Contents{std::move(nodes), sampleStep}));
    qv_detail::noteValueEdit();
}

QVCurveChain::Snapshot QVCurveChain::snapshot() const
{
    const State* state = _state.load(std::memory_order_acquire);
    return state != nullptr ? state->contents.load() : emptyContents().value();
}

const QVCurveChain::Contents* QVCurveChain::publishedContents() const
{
    const State* state = _state.load(std::memory_order_acquire);
    return state != nullptr ? state->contents.get() : emptyContents().value().get();
}

bool QVCurveChain::append(QVCurveNode* node)
{
    Snapshot cur = snapshot();
    if (!node || contains(node))
        return false;
    Nodes next = cur->nodes;
    next.push_back(adopt(node));
    publish(std::move(next), cur->sampleStep);
    return true;
}

bool QVCurveChain::insert(QVCurveNode* node, const QVCurveNode* after)
{
    Snapshot cur = snapshot();
    if (!node || contains(node))
        return false;
    Nodes next = cur->nodes;
    auto at = next.begin();
    if (after) {
        at = std::find_if(next.begin(), next.end(), [after](const auto& n) { return n.get() == after; });
        if (at == next.end())
            return false;
        ++at;
    }
    next.insert(at, adopt(node));
    publish(std::move(next), cur->sampleStep);
    return true;
}

QVCurveNode* QVCurveChain::remove(QVCurveNode* node)
{
    Snapshot cur = snapshot();
    auto it = std::find_if(cur->nodes.begin(), cur->nodes.end(), [node](const auto& n) { return n.get() == node; });
    if (!node || it == cur->nodes.end())
        return nullptr;
    std::shared_ptr<QVCurveNode> held = *it;
    NodeControl* control = std::get_deleter<NodeDeleter>(held)->control;
    control->destroyOnRelease.store(false, std::memory_order_release);

    Nodes next;
    next.reserve(cur->nodes.size() - 1);
    for (const auto& n : cur->nodes)
        if (n.get() != node)
            next.push_back(n);
    publish(std::move(next), cur->sampleStep);
    cur.reset();
    held.reset();

    // Readers that took a snapshot before the publish may still be solving
    // the node; it becomes the caller's once the last of them lets go.
    while (!control->released.load(std::memory_order_acquire)) {
        qv_detail::reclaim();
        std::this_thread::yield();
    }
    delete control;
    return node;
}

bool QVCurveChain::deleteNode(QVCurveNode* node)
{
    Snapshot cur = snapshot();
    if (!node || !contains(node))
        return false;
    Nodes next;
    next.reserve(cur->nodes.size() - 1);
    for (const auto& n : cur->nodes)
        if (n.get() != node)
            next.push_back(n);
    publish(std::move(next), cur->sampleStep);
    return true;
}

void QVCurveChain::clear()
{
    // A chain never edited is empty already.
    if (_state.load(std::memory_order_relaxed) != nullptr)
        publish({}, snapshot()->sampleStep);
}

void QVCurveChain::assignClones(const QVCurveChain& other)
{
    Snapshot source = other.snapshot();
    Nodes next;
    next.reserve(source->nodes.size());
    for (const auto& n : source->nodes)
        if (QVCurveNode* copy = n->cloneNode())
            next.push_back(adopt(copy));
    publish(std::move(next), snapshot()->sampleStep);
}

void QVCurveChain::setSampleStep(const CMTime& step)
{
    if (!CMTIME_IS_NUMERIC(step) || CMTimeCompare(step, kCMTimeZero) <= 0)
        return;
    Snapshot cur = snapshot();
    publish(cur->nodes, step);
}

CMTime QVCurveChain::getSampleStep() const { return snapshot()->sampleStep; }

std::vector<QVCurveNode*> QVCurveChain::enumerate() const
{
    Snapshot cur = snapshot();
    std::vector<QVCurveNode*> out;
    out.reserve(cur->nodes.size());
    for (const auto& n : cur->nodes)
        if (n)
            out.push_back(n.get());
    return out;
}

std::size_t QVCurveChain::count() const { return snapshot()->nodes.size(); }

bool QVCurveChain::contains(const QVCurveNode* node) const
{
    if (!node)
        return false;
    Snapshot cur = snapshot();
    return std::any_of(cur->nodes.begin(), cur->nodes.end(), [node](const auto& n) { return n.get() == node; });
}

QVCurveNode* QVCurveChain::previous(const QVCurveNode* node) const
{
    Snapshot cur = snapshot();
    for (std::size_t i = 1; i < cur->nodes.size(); ++i)
        if (cur->nodes[i].get() == node)
            return cur->nodes[i - 1].get();
    return nullptr;
}

double QVCurveChain::evaluate(const QVCurveData& curve, const CMTime& t, double evalArg,
                              const QVCurveNode* upTo) const
{
    Snapshot cur = snapshot();
    return evaluate(*cur, curve, t, evalArg, upTo);
}

void QVCurveChain::getSamples(const QVCurveData& curve, const QVCurveNode* upTo, const CMTime& start,
                              const CMTime& step, std::uint32_t count, CMTime* times, double* values,
                              double evalArg) const
{
    Snapshot cur = snapshot();
    getSamples(*cur, curve, upTo, start, step, count, times, values, evalArg);
}

double QVCurveChain::evaluate(const QVCurveData& curve, const CMTime& t, double evalArg) const
{
    Snapshot cur = snapshot();
    Evaluator e(*cur, curve, evalArg);
    return e.point(std::ptrdiff_t(cur->nodes.size()) - 1, t);
}

void QVCurveChain::getSamples(const QVCurveData& curve, const CMTime& start, const CMTime& step,
                              std::uint32_t count, CMTime* times, double* values, double evalArg) const
{
    Snapshot cur = snapshot();
    const QVCurveNode* last = cur->nodes.empty() ? nullptr : cur->nodes.back().get();
    getSamples(*cur, curve, last, start, step, count, times, values, evalArg);
}

double QVCurveChain::evaluate(const Contents& chain, const QVCurveData& curve, const CMTime& t, double evalArg,
                              const QVCurveNode* upTo)
{
    Evaluator e(chain, curve, evalArg);
    return e.point(e.indexOf(upTo), t);
}

void QVCurveChain::getSamples(const Contents& chain, const QVCurveData& curve, const QVCurveNode* upTo,
                              const CMTime& start, const CMTime& step, std::uint32_t count, CMTime* times,
                              double* values, double evalArg)
{
    if (times) {
        CMTime t = start;
        for (std::uint32_t i = 0; i < count; ++i) {
            times[i] = t;
            t = KW_CMTimeSaferAdd(t, step);
        }
    }
    if (!values)
        return;
    Evaluator e(chain, curve, evalArg);
    e.samples(e.indexOf(upTo), start, step, count, values);
}
