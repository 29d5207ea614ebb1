#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVViewControllerGroup.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QVDocument;
class QVRigSnapshot;
class QVRigWidget;
class WGButton;

/// The inspector controls of one rig widget: its value control (check box,
/// pop-up, slider with snapshot tags), the edit-mode row, one row per
/// rigged channel (labelled node.object.channel) and the widget's options.
/// Three forms: the widget's own tab (a folder headed by the widget's
/// name), nested in the rig's page (the heading carries a value control of
/// its own) and the HUD's (the value control alone). It keeps the widget's
/// active snapshot in step with its value, and switches its controls off
/// while any widget of the document is in edit mode.
class QV_EXPORT QVRigWidgetInspectorCtlr : public QVViewControllerGroup {
public:
    /// The full controller, nested or in the widget's own tab.
    QVRigWidgetInspectorCtlr(QVRigWidget* widget, bool isNested, YNBuildContext* context);
    ~QVRigWidgetInspectorCtlr() override;
    /// The HUD form: the value control only.
    static std::unique_ptr<QVRigWidgetInspectorCtlr> initHUDWithWidget(QVRigWidget* widget, YNBuildContext* context);

    bool isKindOfClass(const std::string& name) const override;
    QVRigWidget* widget() const { return _pWidget; }
    bool isNested() const { return _isNested; }
    bool isHUDForm() const { return _isHUDForm; }

    /// The widget's current snapshot when last looked at (none: null).
    QVRigSnapshot* currentSnapshot() const;
    QVViewController* headingValueController() const { return _pHeadingValueController; }
    QVViewController* valueController() const { return _pValueController; }
    QVViewControllerGroup* snapshotControllers() const { return _pSnapshotControllers; }
    QVViewController* interpolationController() const { return _pInterpolationCtlr; }
    /// The snapshot whose interpolation the interpolation row edits (none:
    /// the row is unbound and off).
    QVRigSnapshot* interpolationSnapshot() const;
    QVViewController* editModeController() const { return _pEditModeCtlr; }
    WGButton* editModeButton() const;
    double desiredLabelWidth() const { return _desiredLabelWidth; }

    void update() override;
    void notify(std::uint32_t flags) override;
    void updateEnableState() override;
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;

    /// The edit-mode button: the widget goes into edit mode with its window,
    /// and every widget control of the inspector goes off.
    void startEditMode();
    /// Rebuilds the snapshot rows when the rig behaviours registered with
    /// the widget are no longer those the rows were built for.
    void removeUnregisteredRigControllers();

    /// The document of the widget's scene, or null.
    QVDocument* document() const;

private:
    struct HUDForm {};
    QVRigWidgetInspectorCtlr(HUDForm, QVRigWidget* widget, YNBuildContext* context);

    std::unique_ptr<QVViewControllerGroup> newSnapshotControllers(YNBuildContext* context);
    void populateSnapshotsGroupController(QVViewControllerGroup& group, YNBuildContext* context);
    std::unique_ptr<QVViewController> newSliderOptionsControllers(YNBuildContext* context);
    std::unique_ptr<QVViewController> newPopUpOptionsControllers(YNBuildContext* context);
    std::unique_ptr<QVViewController> newEditModeController(YNBuildContext* context);
    std::unique_ptr<QVViewController> newValueController(YNBuildContext* context);
    std::unique_ptr<QVViewController> newHeadingValueController(YNBuildContext* context);
    /// Binds the interpolation row to the snapshot (none: unbound, off).
    void bindInterpolation(QVRigSnapshot* snapshot);
    /// The snapshot rows follow their channels (with a current snapshot)
    /// or are off.
    void setSnapshotRowsActive(bool active);
    /// Follows a change of the widget's current snapshot.
    void followCurrentSnapshot();
    bool valueChannelEnabled() const;
    void layOutHeadingValue();

    QVRigWidget* _pWidget;
    bool _isNested = false;
    bool _isHUDForm = false;
    QVRigSnapshot* _pCurrSnapshot = nullptr;
    std::uint32_t _currSnapshotID = 0;
    QVViewController* _pHeadingValueController = nullptr;
    QVViewController* _pValueController = nullptr;
    QVViewControllerGroup* _pSnapshotControllers = nullptr;
    QVViewController* _pInterpolationCtlr = nullptr;
    std::uint32_t _interpolationSnapshotID = 0;
    QVViewController* _pEditModeCtlr = nullptr;
    double _desiredLabelWidth = 0;
    double _paramWidth = 0;
    /// The rig behaviours the snapshot rows were built for, in order.
    std::vector<std::uint32_t> _rowBehaviorIDs;
    /// The context of the last rebuild of the snapshot rows.
    std::unique_ptr<YNBuildContext> _rebuildContext;
};
