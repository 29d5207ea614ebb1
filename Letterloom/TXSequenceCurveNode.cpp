/*
 * Carries each sample of a text channel to the sequence behaviour in global time, with the batch
 * form stepping through time and calling the single form for every sample.
 */
#include <Letterloom/TXSequenceCurveNode.h>

#include <Letterloom/TXSequenceBehavior.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVCurveNodeParam.h>

TXSequenceCurveNode::TXSequenceCurveNode(TXSequenceBehavior* behavior, QVChannel* textChannel,
                                         QVChannel* valueChannel)
    : QVBehaviorCurveNode(behavior, textChannel), _sequence(behavior), _value(valueChannel)
{
}

// The copy points at the same behaviour, text channel and value channel; none of them is
// duplicated.
TXSequenceCurveNode::TXSequenceCurveNode(const TXSequenceCurveNode& other)
    : QVBehaviorCurveNode(other._sequence, other.getChannel()), _sequence(other._sequence), _value(other._value)
{
}

TXSequenceCurveNode::~TXSequenceCurveNode() = default;

double TXSequenceCurveNode::solveNode(const CMTime& t, double glyphIndex, double incoming)
{
    // With no behaviour or no value channel the incoming value passes through unchanged.
    if (!_sequence || !_value)
        return incoming;
    const QVChannel* channel = getChannel();
    const CMTime global = channel ? channel->localToGlobalTime(t) : t;
    return _sequence->getValue(global, glyphIndex, _value, incoming);
}

void TXSequenceCurveNode::solveNode(QVCurveNodeParam& param)
{
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        param.output[i] = solveNode(t, param.evalArg, param.input[i]);
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}

QVCurveNode* TXSequenceCurveNode::cloneNode() const { return new TXSequenceCurveNode(*this); }

int TXSequenceCurveNode::compare(const QVCurveNode* other) const
{
    // A node of another type, or null, fails the cast and compares as different; 1 means unequal
    // and gives no order.
    const auto* o = dynamic_cast<const TXSequenceCurveNode*>(other);
    return o && o->_sequence == _sequence && o->_value == _value && o->getChannel() == getChannel() ? 0 : 1;
}
