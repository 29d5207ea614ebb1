#pragma once

// The inspector page of Match Move: Source, the analyse row while its
// tracker's tracks are shown, Type, Axis, Transform and Apply To Transform,
// then the tracks, or for a behaviour as Source the six track-index rows.

#include <Behaviors/Tracking/UI/QVTrackerInspectorController.h>

class QVMatchMoveBehavior;

class BH_EXPORT QVMatchMoveInspectorController : public QVTrackerInspectorController {
public:
    /// Null for an empty list or a first behaviour that is no Match Move.
    static std::unique_ptr<QVMatchMoveInspectorController> initWithBehaviors(const std::vector<QVBehavior*>& behaviors);

    void buildUI(QVMatchMoveBehavior* behavior, QVChannelBase* root);
    /// Edits of the Apply To switches, Type, Transform and Source are applied
    /// and told to the document; a new Type or Source, or a changed tracker,
    /// asks for a rebuild.
    void notify(std::uint32_t flags) override;

    QVMatchMoveBehavior* matchMove() const;
    bool isFlatSource() const { return _isFlatSource; }

protected:
    using QVTrackerInspectorController::QVTrackerInspectorController;

private:
    bool computeFlatSource() const;

    bool _isFlatSource = true;
};
