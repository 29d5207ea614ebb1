#pragma once

// The inspector page of Stabilize and Unstabilize: Source, the stabilising
// settings, and for a Stabilize that analyses its own footage the analyse
// row, the add-track row and the tracks.

#include <Behaviors/Tracking/UI/QVTrackerInspectorController.h>

class QVGenericStabilizeBehavior;
class QVTrackControlsCtrl;

class BH_EXPORT QVStabilizeInspectorController : public QVTrackerInspectorController {
public:
    /// Null for an empty list or a first behaviour that stabilises nothing.
    static std::unique_ptr<QVStabilizeInspectorController> initWithBehaviors(const std::vector<QVBehavior*>& behaviors);

    void buildUI(QVGenericStabilizeBehavior* behavior, QVChannelBase* root);
    /// Edits of Apply To, Source, Mode, Quality and Use Mask are applied and
    /// told to the document; a new Source or Mode, or a changed tracker, asks
    /// for a rebuild.
    void notify(std::uint32_t flags) override;

    QVGenericStabilizeBehavior* stabilize() const;
    /// The add-track row's controls, or null.
    QVTrackControlsCtrl* trackControls() const { return _trackControls; }

protected:
    using QVTrackerInspectorController::QVTrackerInspectorController;

private:
    /// A Stabilize whose Source is not a tracking behaviour: it analyses.
    bool analysesItsOwnFootage() const;

    QVTrackControlsCtrl* _trackControls = nullptr;
};
