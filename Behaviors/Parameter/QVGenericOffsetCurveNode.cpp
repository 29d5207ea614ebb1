/*
 * Sums both values, so incoming 3 and added 4 give 7; cloneNode returns a new heap copy through
 * the copy constructor.
 */
#include "QVGenericOffsetCurveNode.h"

QVGenericOffsetCurveNode::QVGenericOffsetCurveNode(const QVGenericOffsetCurveNode& other) : QVGenericCurveNode(other) {}

QVGenericOffsetCurveNode::~QVGenericOffsetCurveNode() = default;

QVCurveNode* QVGenericOffsetCurveNode::cloneNode() const { return new QVGenericOffsetCurveNode(*this); }

double QVGenericOffsetCurveNode::combine(double incoming, double added) const
{
    return incoming + added;
}
