#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVAutoInspectorController.h>

#include <paneline/QVViewCtlrRoot.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVProjectPublishingCtlr;
class QVSceneNode;
class QVViewCtlrDelegate;
class WGSegmentedControl;

/// The aspect-ratio snapshots of a project: the list of its aspect-ratio
/// rig widget in one brick.
class QV_EXPORT QVProjectDARCtlr : public QVAutoObjectTabController {
public:
    ~QVProjectDARCtlr() override;
    static std::unique_ptr<QVProjectDARCtlr> make(const std::vector<QVSceneNode*>& nodes,
                                                  QVViewCtlrDelegate* delegate, YNBuildContext* context);
    bool buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context) override;

protected:
    using QVAutoObjectTabController::QVAutoObjectTabController;
    friend class QVAutoInspectorController;
};

/// The object tab of the project node: a segmented control over two
/// sub-panes, the published parameters (tag 0) and the aspect-ratio
/// snapshots (tag 1). The sub-pane chosen last opens in every new pane of
/// the process. Notifications and enabling go to the sub-pane shown.
class QV_EXPORT QVProjectObjectCtlr : public QVViewCtlrRoot {
public:
    static constexpr int kPublishingPane = 0;
    static constexpr int kSnapshotsPane = 1;

    ~QVProjectObjectCtlr() override;

    /// The pane of nodes (its own build context: not a HUD, the core
    /// bundle); null for an empty list or when the nib does not load.
    static std::unique_ptr<QVProjectObjectCtlr> initWithSceneNodes(const std::vector<QVSceneNode*>& nodes,
                                                                   QVViewCtlrDelegate* delegate);
    static std::unique_ptr<QVProjectObjectCtlr> initWithSceneNodes(const std::vector<QVSceneNode*>& nodes,
                                                                   QVViewCtlrDelegate* delegate,
                                                                   std::unique_ptr<YNBuildContext> context);

    ui::View* mainView() const { return _pMainView.get(); }
    void notify(std::uint32_t flags) override;
    /// The sub-pane shown answers.
    bool isEnabled() const override;
    /// Without a channel to leave out, the pane's own channel (the project's
    /// root) is left out: selecting the pane selects no object.
    void select(bool on, QVChannelBase* exclude) override;
    using QVViewCtlrRoot::select;
    void enable() override;
    void disable() override;
    void updateEnableState() override;
    /// The segmented control chose a sub-pane (any other sender: nothing).
    void switchPane(ui::View* sender);

    QVViewControllerGroup* currentController() const { return _pCurrCtlr; }
    QVProjectPublishingCtlr* publishingController() const { return _pPublishingCtlr; }
    QVProjectDARCtlr* snapshotsController() const { return _pDARSnapshotsCtlr; }
    /// The sub-pane chosen last in the process (0 at start).
    static int inspectorPaneIndex();

    /// Outlets of the nib "QVProjectObjectCtlr".
    std::shared_ptr<ui::View> _pMainView;
    std::shared_ptr<ui::View> _pBox;
    std::shared_ptr<WGSegmentedControl> _pSegmentedControl;

private:
    QVProjectObjectCtlr();
    void show(int tag, bool creating);

    QVProjectPublishingCtlr* _pPublishingCtlr = nullptr;
    QVProjectDARCtlr* _pDARSnapshotsCtlr = nullptr;
    QVViewControllerGroup* _pCurrCtlr = nullptr;
    std::unique_ptr<YNBuildContext> _pContext;
    std::vector<QVSceneNode*> _pNodeList;
};
