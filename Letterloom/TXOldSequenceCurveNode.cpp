/*
 * Feeds a text layer's channel with a sequence behaviour's value, one glyph at a time. The batch
 * form steps through its sample times and hands every sample to the single form, which either
 * mixes in the source channel by weight or asks the behaviour's parameters for the value.
 */
#include <Letterloom/TXOldSequenceCurveNode.h>

#include <Letterloom/TXTextSequenceBehavior.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVCurveNodeParam.h>

TXOldSequenceCurveNode::TXOldSequenceCurveNode(TXTextSequenceBehavior* behavior, QVChannel* channel,
                                               QVChannel* source)
    : QVBehaviorCurveNode(behavior, channel), _sequence(behavior), _source(source)
{
}

TXOldSequenceCurveNode::TXOldSequenceCurveNode(const TXOldSequenceCurveNode& other)
    : QVBehaviorCurveNode(other._sequence, other.getChannel()), _sequence(other._sequence), _source(other._source)
{
}

TXOldSequenceCurveNode::~TXOldSequenceCurveNode() = default;

double TXOldSequenceCurveNode::solveNode(const CMTime& t, double evalArg, double incoming)
{
    if (!_sequence || !_source)
        return incoming;
    const TXSequenceParams& params = _sequence->getParams();
    if (params.getMapAnimationChan()->getValueAsInt(kCMTimeZero) != 0) {
        const double w = params.getInfluence(t, evalArg);
        if (w == 0.0)
            return incoming;
        const double s = _source->getValueAsDouble(params.objectLocalToGlobalTime(t));
        // A linear mix by weight: incoming 10, source 20 and w 0.25 give 12.5.
        return incoming + (s - incoming) * w;
    }
    const QVChannel* channel = getChannel();
    const CMTime local = channel ? KW_CMTimeSaferAdd(t, channel->getTimeOffset()) : t;
    // getValue takes a frame count, so the channel's offset is added first and the sum converted:
    // 2 seconds at 30 frames per second give 60.
    const double frames = CMTimeGetSeconds(local) * _sequence->getSceneFrameRate();
    return params.getValue(frames, evalArg, _source, incoming);
}

void TXOldSequenceCurveNode::solveNode(QVCurveNodeParam& param)
{
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        param.output[i] = solveNode(t, param.evalArg, param.input[i]);
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}
