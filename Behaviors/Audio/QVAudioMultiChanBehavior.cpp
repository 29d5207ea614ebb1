/*
 * Connects one behaviour to both the level and the pan of an audio track. didAddToNode gives each
 * channel its own curve node and remembers both channels; the nodes then call back into solveNode
 * with their channel, which is how a subclass tells the two apart.
 */
#include "QVAudioMultiChanBehavior.h"

#include "QVAudioMultiChanCurveNode.h"

#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDecibel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVCurveNodeParam.h>

QVAudioMultiChanBehavior::QVAudioMultiChanBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVChannelBehavior(factory, name, objectID)
{
}

QVAudioMultiChanBehavior::QVAudioMultiChanBehavior(const QVAudioMultiChanBehavior& source, std::uint32_t copyFlags)
    : QVChannelBehavior(source, copyFlags)
{
}

QVAudioMultiChanBehavior::~QVAudioMultiChanBehavior() = default;

QVAudioMultiChanBehavior& QVAudioMultiChanBehavior::operator=(const QVBehavior& other)
{
    QVChannelBehavior::operator=(other);
    return *this;
}

void QVAudioMultiChanBehavior::didAddToNode(QVSceneNode* node)
{
    QVChannelBehavior::didAddToNode(node);
    QVChannel* level = nullptr;
    QVChannel* pan = nullptr;
    if (auto* track = dynamic_cast<QVAudioTrack*>(node)) {
        level = &track->getLevelChannel();
        pan = &track->getPanChannel();
    } else if (auto* master = dynamic_cast<QVAudioMasterTrack*>(node)) {
        level = &master->getLevelChannel();
        pan = &master->getPanChannel();
    } else {
        return;
    }
    for (QVChannel* channel : {level, pan}) {
        auto* curveNode = new QVAudioMultiChanCurveNode(this, channel);
        channel->appendCurveProcessingNode(curveNode);
        didAddCurveNode(curveNode);
    }
    // Subclasses compare the channel they are given with these two pointers. The level is added
    // first, and the auto-pan behaviour relies on an affected channel being there to convert its
    // times.
    _level = level;
    _pan = pan;
    addAffectedChannel(level);
    addAffectedChannel(pan);
}

QVBehaviorCurveNode* QVAudioMultiChanBehavior::createCurveNode(QVChannel*)
{
    return new QVAudioMultiChanCurveNode(this, nullptr);
}

double QVAudioMultiChanBehavior::solveNode(QVChannelBase*, const CMTime&, double, double input) { return input; }

// Calls the virtual single-sample solve for each sample, so a subclass needs to override only that
// one. Input i is read before output i is written, so both may be the same buffer; a count of zero
// writes nothing.
void QVAudioMultiChanBehavior::solveNode(QVChannelBase* channel, QVCurveNodeParam& param)
{
    CMTime t = param.outputStart;
    for (std::uint32_t i = 0; i < param.outputCount; ++i) {
        param.output[i] = solveNode(channel, t, 0.0, param.input[i]);
        t = KW_CMTimeSaferAdd(t, param.outputStep);
    }
}
