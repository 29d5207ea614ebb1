#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

#include <cstdint>
#include <mutex>

class TXTextScrollBehavior;

/// The scroll behaviour's node on a position-like channel (a text layer's
/// ticker or pan position, an element's position X or Y): adds the scroll
/// offset of the evaluation time while the behaviour is on. Direction 0 is
/// the horizontal channel, 1 the vertical one.
///
/// The offset crosses the frame in a whole (or even) number of pixels per
/// frame when flicker adjustment is on, starts just outside the frame, and
/// rounds in the host's pixels when the engine runs inside a host editor.
/// Behaviours read from files of format 5.6 or older keep the older timing
/// rules (getOffsetPreInception).
///
/// Threads: any. One offset computation holds the node's recursive mutex;
/// a nested evaluation of the same node on the same thread (through the
/// element's transform) answers 0. Evaluation writes no channel.
class TX_EXPORT TXTextScrollCurveNode : public QVBehaviorCurveNode {
public:
    TXTextScrollCurveNode(TXTextScrollBehavior* behavior, QVChannel* channel, unsigned direction);
    /// The same behaviour and direction, a fresh mutex and flag.
    TXTextScrollCurveNode(const TXTextScrollCurveNode& other);
    ~TXTextScrollCurveNode() override;

    double solveNode(const CMTime& t, double evalArg, double incoming) override;
    void solveNode(QVCurveNodeParam& param) override;
    QVCurveNode* cloneNode() const override;
    /// 0.
    int compare(const QVCurveNode* other) const override;
    void getNeededRange(QVCurveNodeParam* param) override;

    /// The offset at t in the channel's units.
    double getOffset(const CMTime& t);
    /// The rules of files of format 5.6 and older.
    double getOffsetPreInception(const CMTime& t);

    TXTextScrollBehavior* getScrollBehavior() const { return _scroll; }
    unsigned getDirection() const { return _direction; }

private:
    double offsetRules(const CMTime& t, bool legacy);

    TXTextScrollBehavior* _scroll;
    unsigned _direction;
    std::recursive_mutex _mutex;
    bool _reentered = false;
};
