#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

class TXSequenceBehavior;

/// The node a sequence behaviour hangs on one of the text layer's per-glyph
/// channels: it hands the glyph's index (the evaluation argument) and the
/// glyph's own value to the behaviour, which answers the animated value,
/// with the behaviour's own channel of the same attribute as the target.
/// Owned by the text channel's chain; owns neither the behaviour nor the
/// value channel.
class TX_EXPORT TXSequenceCurveNode : public QVBehaviorCurveNode {
public:
    TXSequenceCurveNode(TXSequenceBehavior* behavior, QVChannel* textChannel, QVChannel* valueChannel);
    TXSequenceCurveNode(const TXSequenceCurveNode& other);
    ~TXSequenceCurveNode() override;

    /// The glyph's value at the channel's time t (converted to global time).
    double solveNode(const CMTime& t, double glyphIndex, double incoming) override;
    /// One solve per sample, every sample for the batch's glyph.
    void solveNode(QVCurveNodeParam& param) override;
    QVCurveNode* cloneNode() const override;
    int compare(const QVCurveNode* other) const override;

    TXSequenceBehavior* getSequenceBehavior() const { return _sequence; }
    QVChannel* getValueChannel() const { return _value; }

private:
    TXSequenceBehavior* _sequence;
    QVChannel* _value;
};
