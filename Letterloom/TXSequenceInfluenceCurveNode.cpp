/*
 * Adds a sequence behaviour's influence to each sample of a channel, with the batch form stepping
 * through time and calling the single form for each sample.
 */
#include <Letterloom/TXSequenceInfluenceCurveNode.h>

#include <Letterloom/TXTextSequenceBehavior.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVCurveNodeParam.h>

#include <algorithm>

TXSequenceInfluenceCurveNode::TXSequenceInfluenceCurveNode(TXTextSequenceBehavior* behavior, QVChannel* channel)
    : QVBehaviorCurveNode(behavior, channel), _sequence(behavior)
{
}

TXSequenceInfluenceCurveNode::TXSequenceInfluenceCurveNode(const TXSequenceInfluenceCurveNode& other)
    : QVBehaviorCurveNode(other._sequence, other.getChannel()), _sequence(other._sequence)
{
}

TXSequenceInfluenceCurveNode::~TXSequenceInfluenceCurveNode() = default;

double TXSequenceInfluenceCurveNode::solveNode(const CMTime& t, double evalArg, double incoming)
{
    // Without a behaviour nothing is added.
    if (!_sequence)
        return incoming;
    // Only the top is limited: 0.7 plus 0.5 gives 1, while a negative sum would pass as it is.
    return std::min(1.0, incoming + _sequence->getParams().getInfluence(t, evalArg));
}

void TXSequenceInfluenceCurveNode::solveNode(QVCurveNodeParam& param)
{
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        param.output[i] = solveNode(t, param.evalArg, param.input[i]);
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}
