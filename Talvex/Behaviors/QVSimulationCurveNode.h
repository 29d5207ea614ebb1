#pragma once

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/TalvexExport.h>

#include <paramlink/QVCurveNode.h>

#include <vector>

/// The curve node that simulation behaviours place in transform channels.
/// This least form passes values through and lists the behaviours that drive
/// it (the simulation itself comes with the simulation behaviours).
class QV_EXPORT QVSimulationCurveNode : public QVCurveNode {
public:
    QVSimulationCurveNode();
    ~QVSimulationCurveNode() override;

    QVCurveNode* cloneNode() const override;

    /// Appends the behaviours that drive the node and are not hidden.
    void getVisibleAffectingBehaviors(QVBehaviorPtrList& list) const;
    /// Appends every behaviour that drives the node.
    void getAllAffectingBehaviors(QVBehaviorPtrList& list) const;
    bool anyAffectingBehaviors() const;

    /// Main thread; the list is read there too.
    void addAffectingBehavior(QVBehavior* behavior);
    void removeAffectingBehavior(QVBehavior* behavior);

private:
    QVBehaviorPtrList _behaviors;
};
