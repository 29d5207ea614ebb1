#pragma once

// The inspector page of Track Points: Source, Apply Mode and Align Tangents;
// with a footage layer as the Source the analyse row and the own tracker's
// preview, switches and one folder per shown track; with a tracking
// behaviour as the Source one track menu per vertex.

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/UI/QVBehaviorInspectorController.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVClassicTracker;
class QVFolderGroupController;
class QVShapeTrackPointsBehavior;
class QVTrackerControlsCtrl;
class QVViewControllerGroup;

class BH_EXPORT QVShapeTrackPointsInspectorController : public QVBehaviorInspectorController {
public:
    /// Null for an empty list or a first behaviour that is no Track Points.
    static std::unique_ptr<QVShapeTrackPointsInspectorController>
    initWithBehaviors(const std::vector<QVBehavior*>& behaviors);
    ~QVShapeTrackPointsInspectorController() override;

    void buildUI(const std::vector<QVBehavior*>& behaviors, QVChannelBase* root);
    /// The own tracker's rows: the preview at the scene's time, the offset
    /// and display folder unless hidden, and each shown track's folder with
    /// its heading (no remove button); inside a folder of the tracker's root
    /// when `encloseInFolder`.
    void buildClassicTrackerUI(QVClassicTracker* tracker, QVViewControllerGroup& into, bool encloseInFolder,
                               YNBuildContext* context);

    /// A new Source is applied and asks for a rebuild (0x80000); a change of
    /// the own tracker's folder asks for one too (0x80020); so does an edit
    /// of the shape's outline (0x80000).
    void notify(std::uint32_t flags) override;
    /// The page has asked the inspector for a rebuild, which replaces it:
    /// its views, which the toolkit may still be finishing an event in, are
    /// kept for kDelayedRelease seconds.
    void delayedRelease();
    static constexpr double kDelayedRelease = 10.0;
    bool isReleasePending() const { return _releasePending; }

    QVTrackerControlsCtrl* trackerControls() const { return _trackerControls; }
    const std::vector<QVFolderGroupController*>& tracksControllers() const { return _tracksControllers; }
    QVViewControllerGroup* tracksRootController() const { return _tracksRootController; }

protected:
    explicit QVShapeTrackPointsInspectorController(const std::vector<QVBehavior*>& behaviors);

private:
    QVShapeTrackPointsBehavior* trackPoints() const;

    std::vector<QVFolderGroupController*> _tracksControllers;
    QVTrackerControlsCtrl* _trackerControls = nullptr;
    QVViewControllerGroup* _tracksRootController = nullptr;
    bool _releasePending = false;
};
