#pragma once

#include <paramlink/ParamlinkExport.h>

#include <cmtime/CMTime.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QVCurveNode;
struct QVCurveData;

/// The ordered curve-processing chain of a channel: the channel's curve value
/// enters the first node, each node's solveNode gives the value for the next,
/// the last result is the channel's value.
///
/// Threads: the main thread edits the chain; any thread evaluates it. The
/// node list is an immutable snapshot published atomically; an edit builds
/// a new list and publishes it. Readers take the snapshot (a reference-count
/// step, never waiting for an edit) and keep every node in it alive until
/// they let the snapshot go; a replaced list itself is let go once no
/// evaluation can still be reading it (see QVCurve's threads note).
///
/// Storage: a chain that was never edited holds no state of its own (it
/// publishes the one empty state every such chain shares); the first edit
/// makes its state. Most channels never get a node, so a chain costs them
/// one pointer.
///
/// Ownership: the chain owns the nodes it holds.
/// - deleteNode takes a node out; the node is destroyed as soon as no
///   snapshot refers to it any more — at once when no reader is evaluating,
///   otherwise by the reader that lets the last such snapshot go, on its
///   thread, or by a later edit of any curve or chain (hence node
///   destructors must not assume the main thread).
/// - remove takes a node out and hands it back to the caller, who owns it
///   from then on. So that the caller may delete or reuse it at once, remove
///   waits until no reader holds a snapshot that contains the node (readers
///   hold snapshots only for one evaluation or one batch). The thread that
///   calls remove must therefore not itself hold a snapshot of this chain,
///   nor call it from inside an evaluation of the chain (a node's solveNode).
/// - The chain's destructor deletes its nodes as deleteNode does.
///
/// Evaluation through a node (evaluate, getSamples) includes that node; null
/// means the curve alone; a node that is not in the chain (one removed in
/// the meantime) means the whole chain, as do the forms without a node. To
/// stop before a node, pass previous(node).
///
/// Point-to-point nodes are solved sample by sample; those that remap time
/// (isRemappingTime) get their input evaluated at getNeededTime. Other
/// nodes are solved in batch form: the chain asks getNeededRange, fills the
/// input by evaluating the part of the chain before the node at the input
/// times (past the last key that is the curve's extrapolated value), then
/// calls solveNode(param). A single value through such a node is a batch of
/// one sample whose step is the chain's sample step.
class PL_EXPORT QVCurveChain {
public:
    using Nodes = std::vector<std::shared_ptr<QVCurveNode>>;
    /// One published state of the chain.
    struct Contents {
        Nodes nodes;
        CMTime sampleStep;
    };
    using Snapshot = std::shared_ptr<const Contents>;

    QVCurveChain();
    QVCurveChain(const QVCurveChain&) = delete;
    QVCurveChain& operator=(const QVCurveChain&) = delete;
    ~QVCurveChain();

    // Edits (main thread).

    /// Makes node the last; the chain owns it. False (the caller keeps the
    /// node) for null or a node already in the chain.
    bool append(QVCurveNode* node);
    /// Places node directly after `after`, first when `after` is null; the
    /// chain owns it. False (the caller keeps the node) for null, a node
    /// already in the chain, or an `after` that is not in it.
    bool insert(QVCurveNode* node, const QVCurveNode* after);
    /// Takes node out and hands it back (see Ownership); null when it is not
    /// in the chain.
    QVCurveNode* remove(QVCurveNode* node);
    /// Takes node out and destroys it (see Ownership); false when it is not
    /// in the chain.
    bool deleteNode(QVCurveNode* node);
    /// Deletes every node.
    void clear();
    /// Replaces this chain's nodes by copies (cloneNode) of other's, in
    /// order; nodes whose cloneNode answers null are left out.
    void assignClones(const QVCurveChain& other);
    /// Step of the one-sample batches through nodes that are not
    /// point-to-point (default 1/30 s; the channel sets its frame duration).
    void setSampleStep(const CMTime& step);
    CMTime getSampleStep() const;

    // Queries (any thread).

    /// A new vector of the nodes in chain order.
    std::vector<QVCurveNode*> enumerate() const;
    std::size_t count() const;
    bool contains(const QVCurveNode* node) const;
    /// The node before node; null when node is first or not in the chain.
    QVCurveNode* previous(const QVCurveNode* node) const;
    Snapshot snapshot() const;
    /// The published state without taking a reference: for the library's own
    /// evaluation paths, valid only inside a read section of the library's
    /// reclamation scheme. Others use snapshot().
    const Contents* publishedContents() const;

    // Evaluation (any thread, no lock).

    /// The value at local time t after the curve and every node up to and
    /// including upTo.
    double evaluate(const QVCurveData& curve, const CMTime& t, double evalArg, const QVCurveNode* upTo) const;
    /// `count` values from start in steps of step through the chain up to
    /// and including upTo. When `times` is not null it receives the sample
    /// times. Sample times advance by the saturating time addition.
    void getSamples(const QVCurveData& curve, const QVCurveNode* upTo, const CMTime& start, const CMTime& step,
                    std::uint32_t count, CMTime* times, double* values, double evalArg) const;

    /// The complete value: through every node.
    double evaluate(const QVCurveData& curve, const CMTime& t, double evalArg) const;
    void getSamples(const QVCurveData& curve, const CMTime& start, const CMTime& step, std::uint32_t count,
                    CMTime* times, double* values, double evalArg) const;

    /// The same over a snapshot taken by the caller.
    static double evaluate(const Contents& chain, const QVCurveData& curve, const CMTime& t, double evalArg,
                           const QVCurveNode* upTo);
    static void getSamples(const Contents& chain, const QVCurveData& curve, const QVCurveNode* upTo,
                           const CMTime& start, const CMTime& step, std::uint32_t count, CMTime* times,
                           double* values, double evalArg);

private:
    struct State;

    static std::shared_ptr<QVCurveNode> adopt(QVCurveNode* node);
    void publish(Nodes nodes, const CMTime& sampleStep);
    /// The chain's own state, made on the first edit (main thread).
    State& writableState();

    // Null until the first edit; readers then see the shared empty state.
    std::atomic<State*> _state{nullptr};
};
