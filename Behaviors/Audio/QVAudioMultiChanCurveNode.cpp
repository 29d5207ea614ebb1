/*
 * Passes each solve, single or in a run, on to the behaviour together with the node's own channel.
 * The node holds no values of its own, only a pointer to the behaviour that it does not delete, so
 * the behaviour must outlive any solving.
 */
#include "QVAudioMultiChanCurveNode.h"

#include "QVAudioMultiChanBehavior.h"

QVAudioMultiChanCurveNode::QVAudioMultiChanCurveNode(QVBehavior* behavior, QVChannel* channel)
    : QVBehaviorCurveNode(behavior, channel), _behavior(dynamic_cast<QVAudioMultiChanBehavior*>(behavior))
{
}

// Built anew from the other node's behaviour and channel, so a clone solves through the same
// behaviour.
QVAudioMultiChanCurveNode::QVAudioMultiChanCurveNode(const QVAudioMultiChanCurveNode& other)
    : QVBehaviorCurveNode(other.getBehavior(), other.getChannel()), _behavior(other._behavior)
{
}

QVAudioMultiChanCurveNode::~QVAudioMultiChanCurveNode() = default;

double QVAudioMultiChanCurveNode::solveNode(const CMTime& t, double extra, double input)
{
    return _behavior->solveNode(getChannel(), t, extra, input);
}

void QVAudioMultiChanCurveNode::solveNode(QVCurveNodeParam& param) { _behavior->solveNode(getChannel(), param); }

void QVAudioMultiChanCurveNode::getNeededRange(QVCurveNodeParam* param)
{
    // In place: the input is the output's own run.
    QVBehaviorCurveNode::getNeededRange(param);
}

QVCurveNode* QVAudioMultiChanCurveNode::cloneNode() const { return new QVAudioMultiChanCurveNode(*this); }

int QVAudioMultiChanCurveNode::compare(const QVCurveNode*) const { return 1; }
