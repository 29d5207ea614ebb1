#pragma once

// The inspector page of Match Move Position: its source behaviour, apply
// mode and track index; with no tracking behaviour as the source, the
// analyse row and its own tracker's rows (track headings without a remove
// button); then the objects it is applied to.

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVBehaviorInspectorController.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVClassicTracker;
class QVFolderGroupController;
class QVMatchMovePositionBehavior;
class QVTrackerControlsCtrl;
class QVViewControllerGroup;

class BH_EXPORT QVMatchMovePositionInspectorController : public QVBehaviorInspectorController {
public:
    /// Null for an empty list or a first behaviour that is no Match Move
    /// Position.
    static std::unique_ptr<QVMatchMovePositionInspectorController>
    initWithBehaviors(const std::vector<QVBehavior*>& behaviors);
    ~QVMatchMovePositionInspectorController() override;

    void buildUI(const std::vector<QVBehavior*>& behaviors, QVChannelBase* root);
    /// Its own tracker's rows, always into `into`: no Tracewise switches,
    /// no remove buttons.
    void buildClassicTrackerUI(QVClassicTracker* tracker, QVViewControllerGroup& into, YNBuildContext* context);

    /// A change of the source behaviour asks for a rebuild (0x80000), one of
    /// its own tracker's folder too (0x80020).
    void notify(std::uint32_t flags) override;
    void delayedRelease() { _releasePending = true; }
    bool isReleasePending() const { return _releasePending; }

    QVTrackerControlsCtrl* trackerControls() const { return _trackerControls; }
    const std::vector<QVFolderGroupController*>& tracksControllers() const { return _tracksControllers; }
    QVViewControllerGroup* tracksRootController() const { return _tracksRootController; }

protected:
    explicit QVMatchMovePositionInspectorController(const std::vector<QVBehavior*>& behaviors);

private:
    QVMatchMovePositionBehavior* matchMovePosition() const;

    QVTrackerControlsCtrl* _trackerControls = nullptr;
    std::vector<QVFolderGroupController*> _tracksControllers;
    QVViewControllerGroup* _tracksRootController = nullptr;
    bool _releasePending = false;
};
