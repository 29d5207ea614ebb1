#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

class TXTextSequenceBehavior;

/// The first-generation sequence behaviour's node on the text layer's
/// sequence influence channel: adds the behaviour's influence for the glyph
/// (the evaluation argument) to the incoming value, at most 1 in total, so
/// that several such behaviours on one layer add up.
///
/// Threads: any (see TXSequenceParams).
class TX_EXPORT TXSequenceInfluenceCurveNode : public QVBehaviorCurveNode {
public:
    TXSequenceInfluenceCurveNode(TXTextSequenceBehavior* behavior, QVChannel* channel);
    TXSequenceInfluenceCurveNode(const TXSequenceInfluenceCurveNode& other);
    ~TXSequenceInfluenceCurveNode() override;

    /// min(1, incoming + the influence at t for glyph evalArg).
    double solveNode(const CMTime& t, double evalArg, double incoming) override;
    /// Sample by sample as the single form, with the batch's argument.
    void solveNode(QVCurveNodeParam& param) override;

    TXTextSequenceBehavior* getSequenceBehavior() const { return _sequence; }

private:
    TXTextSequenceBehavior* _sequence;
};
