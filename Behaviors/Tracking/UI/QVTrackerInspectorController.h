#pragma once

// The inspector page of a tracking behaviour: the behaviour's folder with
// the analyse row, the add-track row and the rows of the tracker its Method
// chooses (the classic tracker's preview, switches and one folder per
// shown track).

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVBehaviorInspectorController.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVClassicTracker;
class QVFolderGroupController;
class QVQuenvarTracker;
class QVTrackerBehavior;
class QVTrackerControlsCtrl;
class QVViewControllerGroup;

class BH_EXPORT QVTrackerInspectorController : public QVBehaviorInspectorController {
public:
    /// Null for an empty list or a first behaviour that is no tracking
    /// behaviour.
    static std::unique_ptr<QVTrackerInspectorController> initWithBehaviors(const std::vector<QVBehavior*>& behaviors);
    ~QVTrackerInspectorController() override;

    void buildUI(QVTrackerBehavior* behavior, QVChannelBase* root);
    /// The dominant-motion tracker's part: nothing unless enclosed in a
    /// folder of the tracker's root.
    void buildQuenvarTrackerUI(QVQuenvarTracker* tracker, QVViewControllerGroup& into, bool encloseInFolder,
                               YNBuildContext* context);
    void buildClassicTrackerUI(QVClassicTracker* tracker, QVViewControllerGroup& into, bool encloseInFolder,
                               YNBuildContext* context);

    /// A change of Method, or of the tracker's folder, asks the inspector
    /// for a rebuild (0x80020).
    void notify(std::uint32_t flags) override;

    /// The page has asked the inspector for a rebuild; it stays usable until
    /// the inspector replaces it at its next pass.
    void delayedRelease() { _releasePending = true; }
    bool isReleasePending() const { return _releasePending; }

    QVTrackerControlsCtrl* trackerControls() const { return _trackerControls; }
    const std::vector<QVFolderGroupController*>& tracksControllers() const { return _tracksControllers; }
    QVViewControllerGroup* tracksRootController() const { return _tracksRootController; }

protected:
    explicit QVTrackerInspectorController(const std::vector<QVBehavior*>& behaviors);
    QVTrackerBehavior* trackerBehavior() const;
    void post(std::uint32_t flags);

    QVTrackerControlsCtrl* _trackerControls = nullptr;
    std::vector<QVFolderGroupController*> _tracksControllers;
    QVViewControllerGroup* _tracksRootController = nullptr;

private:
    bool _releasePending = false;
};
