#pragma once

#include "QVGenericCurveNode.h"

/// Adds the added channel's value to the incoming one.
class BH_EXPORT QVGenericOffsetCurveNode : public QVGenericCurveNode {
public:
    using QVGenericCurveNode::QVGenericCurveNode;
    QVGenericOffsetCurveNode(const QVGenericOffsetCurveNode& other);
    ~QVGenericOffsetCurveNode() override;

    QVCurveNode* cloneNode() const override;

protected:
    double combine(double incoming, double added) const override;
};
