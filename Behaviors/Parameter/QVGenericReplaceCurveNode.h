/*
 * Declares a curve node that overrides only combining and cloning, and takes its other behaviour
 * and its remaining constructors from the generic node.
 */
#pragma once

#include "QVGenericCurveNode.h"

/// Replaces the incoming value by the added channel's.
class BH_EXPORT QVGenericReplaceCurveNode : public QVGenericCurveNode {
public:
    using QVGenericCurveNode::QVGenericCurveNode;
    QVGenericReplaceCurveNode(const QVGenericReplaceCurveNode& other);
    ~QVGenericReplaceCurveNode() override;

    QVCurveNode* cloneNode() const override;

protected:
    double combine(double incoming, double added) const override;
};
