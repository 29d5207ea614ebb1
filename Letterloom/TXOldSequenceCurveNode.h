#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

class TXTextSequenceBehavior;

/// The first-generation sequence behaviour's node on one sequence channel of
/// the text layer. The evaluation argument is the glyph index. With Map
/// Animation on (non-zero) the node blends the incoming value towards the
/// source channel (the behaviour's channel of the same ID) by the glyph's
/// influence; with Map Animation 0 it replays the source channel's
/// animation for the glyph's object.
///
/// Threads: any (see TXSequenceParams).
class TX_EXPORT TXOldSequenceCurveNode : public QVBehaviorCurveNode {
public:
    TXOldSequenceCurveNode(TXTextSequenceBehavior* behavior, QVChannel* channel, QVChannel* source);
    TXOldSequenceCurveNode(const TXOldSequenceCurveNode& other);
    ~TXOldSequenceCurveNode() override;

    double solveNode(const CMTime& t, double evalArg, double incoming) override;
    /// Sample by sample as the single form, with the batch's argument.
    void solveNode(QVCurveNodeParam& param) override;

    TXTextSequenceBehavior* getSequenceBehavior() const { return _sequence; }
    QVChannel* getSourceChannel() const { return _source; }

private:
    TXTextSequenceBehavior* _sequence;
    QVChannel* _source;
};
