/*
 * Drops the incoming value and passes the added one on, so incoming 3 and added 4 give 4;
 * cloneNode heap-allocates a copy.
 */
#include "QVGenericReplaceCurveNode.h"

QVGenericReplaceCurveNode::QVGenericReplaceCurveNode(const QVGenericReplaceCurveNode& other) : QVGenericCurveNode(other) {}

QVGenericReplaceCurveNode::~QVGenericReplaceCurveNode() = default;

QVCurveNode* QVGenericReplaceCurveNode::cloneNode() const { return new QVGenericReplaceCurveNode(*this); }

double QVGenericReplaceCurveNode::combine(double incoming, double added) const
{
    (void)incoming;
    return added;
}
