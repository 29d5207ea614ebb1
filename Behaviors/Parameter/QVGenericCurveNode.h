#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVBehaviorCurveNode.h>

class QVGenericBehavior;

/// The node of a Custom behaviour in a target's chain: names the behaviour
/// and the added channel it reads. Subclasses decide what the added value
/// does to the incoming one; while the behaviour is not active the incoming
/// value passes unchanged. Works in place on batches.
class BH_EXPORT QVGenericCurveNode : public QVBehaviorCurveNode {
public:
    /// `behavior` is kept as the Custom behaviour when it is one.
    QVGenericCurveNode(QVBehavior* behavior, QVChannel* target, QVChannel* added);
    QVGenericCurveNode(const QVGenericCurveNode& other);
    ~QVGenericCurveNode() override;

    double solveNode(const CMTime& t, double evalArg, double incoming) override;
    void solveNode(QVCurveNodeParam& param) override;
    void getNeededRange(QVCurveNodeParam* param) override;
    QVCurveNode* cloneNode() const override;
    /// 0.
    int compare(const QVCurveNode* other) const override;

    QVGenericBehavior* getGenericBehavior() const { return _generic; }
    QVChannel* getAddedChannel() const { return _added; }

protected:
    /// The value while active: `added` is the added channel's value at the
    /// same scene time.
    virtual double combine(double incoming, double added) const;

private:
    bool isActiveAt(const CMTime& sceneTime) const;

    QVGenericBehavior* _generic;
    QVChannel* _added;
};
