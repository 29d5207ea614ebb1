/*
 * Answers a layout-method channel from the scroll behaviour's state: the value comes from its
 * settings or the channel's initial value, never a blend with the incoming one. Batches go
 * straight to the base class. The behaviour pointer is shared by clones and not deleted here, so
 * the behaviour must outlive its nodes.
 */
#include <Letterloom/TXTextLayoutBehaviorNode.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextScrollBehavior.h>

#include <paramlink/QVChannel.h>

TXTextLayoutBehaviorNode::TXTextLayoutBehaviorNode(TXTextScrollBehavior* behavior, QVChannel* channel)
    : QVBehaviorCurveNode(behavior, channel), _scroll(behavior)
{
}

TXTextLayoutBehaviorNode::TXTextLayoutBehaviorNode(const TXTextLayoutBehaviorNode& other)
    : QVBehaviorCurveNode(other._scroll, other.getChannel()), _scroll(other._scroll)
{
}

TXTextLayoutBehaviorNode::~TXTextLayoutBehaviorNode() = default;

double TXTextLayoutBehaviorNode::solveNode(const CMTime&, double, double incoming)
{
    if (!_scroll || (_scroll->isBaking() && !_scroll->canBake()))
        return incoming;
    TXTextLayout* layer = _scroll->getTextLayout();
    if (_scroll->isEnabledAndUseBehaviors() && !_scroll->getAllowGlyphAnimation()) {
        // Vertical text swaps the pair: a vertical direction gives scroll on horizontal lines but
        // crawl on vertical ones.
        const bool verticalText = layer && layer->isVerticalLayout();
        if (_scroll->getScrollDirection() == TXTextScrollBehavior::kVertical)
            return verticalText ? TXTextLayout::kLayoutCrawl : TXTextLayout::kLayoutScroll;
        return verticalText ? TXTextLayout::kLayoutScroll : TXTextLayout::kLayoutCrawl;
    }
    return layer ? layer->getLayoutMethodChannel().getInitialValue() : incoming;
}

void TXTextLayoutBehaviorNode::solveNode(QVCurveNodeParam& param) { QVBehaviorCurveNode::solveNode(param); }

QVCurveNode* TXTextLayoutBehaviorNode::cloneNode() const { return new TXTextLayoutBehaviorNode(*this); }
