/*
 * Adds a crawl behaviour's offset to the value arriving on its channel. Both solving forms end in
 * the one-sample solveNode, which calls the virtual getXOffset, so the behaviour's subclass
 * decides the direction.
 */
#include <Letterloom/TXCrawlCurveNode.h>

#include <Letterloom/TXCrawlBehavior.h>
#include <Letterloom/detail/TXCurveNodeRange.h>

TXCrawlCurveNode::TXCrawlCurveNode(TXCrawlBehavior* behavior, QVChannel* channel)
    : QVBehaviorCurveNode(behavior, channel), _behavior(behavior)
{
}

// A clone shares the original's behaviour pointer; the node never deletes it.
TXCrawlCurveNode::TXCrawlCurveNode(const TXCrawlCurveNode& other)
    : QVBehaviorCurveNode(other._behavior, other.getChannel()), _behavior(other._behavior)
{
}

TXCrawlCurveNode::~TXCrawlCurveNode() = default;

double TXCrawlCurveNode::solveNode(const CMTime& t, double, double incoming)
{
    // Without a behaviour the incoming value passes through unchanged.
    return _behavior ? incoming + _behavior->getXOffset(t) : incoming;
}

void TXCrawlCurveNode::solveNode(QVCurveNodeParam& param)
{
    txSolveRangeBySample(param, [this](const CMTime& t, double arg, double in) { return solveNode(t, arg, in); });
}

void TXCrawlCurveNode::getNeededRange(QVCurveNodeParam* param) { QVBehaviorCurveNode::getNeededRange(param); }

QVCurveNode* TXCrawlCurveNode::cloneNode() const { return new TXCrawlCurveNode(*this); }

int TXCrawlCurveNode::compare(const QVCurveNode*) const { return 0; }
