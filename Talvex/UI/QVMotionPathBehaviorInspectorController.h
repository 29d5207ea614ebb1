#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVBehaviorInspectorController.h>

#include <paneline/QVViewCtlrRoot.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVMotionPathBehavior;
class QVVerticesController;

/// The motion-path behaviour's page: one folder of its parameters and its
/// path's points, showing only the parameters the chosen path shape uses and
/// the custom-speed curve only in the custom speed mode. A change of the
/// shape asks the inspector to rebuild its pages. One page serves several
/// motion paths at once; an edit reaches all of them.
class QV_EXPORT QVMotionPathBehaviorInspectorController : public QVBehaviorInspectorController,
                                                         public QVViewCtlrRoot::Supervisor {
public:
    /// Null for an empty list, a behaviour that is no motion path, or one
    /// whose rows refuse another's channels.
    static std::unique_ptr<QVMotionPathBehaviorInspectorController>
    initWithBehaviors(const std::vector<QVBehavior*>& behaviors);
    ~QVMotionPathBehaviorInspectorController() override;

    /// The folder heading, the rows of the root folder and the points' row.
    void buildUI(QVMotionPathBehavior* behavior);
    /// Every behaviour shows the rows of its shape and takes the shape.
    void didSetShape();
    using QVBehaviorInspectorController::channelChanged;
    /// The speed mode, the shape and the path type follow a row's edit.
    void channelChanged(QVChannelBase* channel, QVViewControllerGroup* group, const CMTime& time,
                        std::uint32_t qualifiers) override;
    void notify(std::uint32_t flags) override;
    /// Shows and hides the rows by their channels' hide flags, the rows
    /// inside the page's folder included.
    void updateHideShowState() override;
    /// The page has asked the inspector for a rebuild; it stays usable until
    /// the inspector replaces it at its next pass.
    void delayedRelease() { _releasePending = true; }
    bool isReleasePending() const { return _releasePending; }
    /// The list of the path's points.
    QVVerticesController* verticesController() const { return _pVerticesController; }

    /// Shows the rows of `shape` (Path Shape value) and hides the other
    /// shape parameters of `behavior`, through the inspector hide flag.
    static void applyShapeVisibility(QVMotionPathBehavior& behavior);
    /// The custom speed mode (Speed 7) enables the velocity curve and
    /// disables frequency, frequency mode and end condition; other modes the
    /// reverse. Answers whether the mode changed; `flagOthers` also sets or
    /// clears the inactive flag of the three.
    static bool applySpeedState(QVMotionPathBehavior& behavior, bool flagOthers);
    /// The parameters whose rows the path shape shows or hides.
    static std::vector<QVChannelBase*> shapeChannels(QVMotionPathBehavior& behavior);

protected:
    explicit QVMotionPathBehaviorInspectorController(const std::vector<QVBehavior*>& behaviors);

private:
    std::vector<QVMotionPathBehavior*> motionPaths() const;
    QVVerticesController* _pVerticesController = nullptr;
    bool _releasePending = false;
};
