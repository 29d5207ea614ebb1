#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVAutoInspectorController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVLabeledParamController.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVProjectNode;
class QVPublishSettings;
class QVScene;

/// The heading of a brick or folder of the project panes: the channel's
/// label (or the text given in its place), no value, no animation control.
class QV_EXPORT QVProjectPaneHeadingRow final : public QVLabeledParamController {
public:
    QVProjectPaneHeadingRow(QVChannelBase* channel, YNBuildContext* context, const KWString& label = KWString());
    bool isKindOfClass(const std::string& name) const override;
};

/// The delegate of the published-parameters pane: the controls show the
/// targets of the published proxies, but names, drags and drops go to the
/// proxies. Selecting a row only marks its channel (no object selection).
class QV_EXPORT QVProjCtlrDelegate : public QVYtViewCtlrDelegate {
public:
    explicit QVProjCtlrDelegate(QVScene* scene);

    QVPublishSettings* settings() const { return _pSettings; }
    /// The proxy that publishes channel, or null.
    QVChannelBase* proxyFor(QVChannelBase* channel) const;

    void select(bool select, QVChannelBase* channel) override;
    bool controllerDoesOverrideName(QVViewController* controller) override;
    KWString controllerOverriddenName(QVViewController* controller) override;
    /// Renames the proxy (no undo); nothing without one.
    void controllerSetName(QVViewController* controller, const KWString& name) override;
    bool controllerShouldDragChannel(QVViewController* controller, QVChannelBase* channel) override;
    void controllerWriteChannelsToPasteboard(QVViewController* controller, const std::vector<QVChannelBase*>& channels,
                                             const std::string& pasteboardName) override;
    std::uint32_t controllerDraggingSourceOperationMask(QVViewController* controller, QVChannelBase* channel,
                                                        bool forLocal) override;
    bool setupDropInfo(DropInfo& info, const QVDraggingInfo& sender, QVChannelBase* channel,
                       std::uint32_t location) override;

private:
    QVPublishSettings* _pSettings = nullptr;
};

/// The published parameters of a project: for each proxy of the scene's
/// published folder, in order, the normal inspector control of its target,
/// under the published name; folders of the published folder become folder
/// rows. Inside the application the names come through its own delegate;
/// elsewhere they are put on the labels. A locked project shows them
/// disabled; adding, removing or replacing channels rebuilds the pane.
///
/// The host editor's re-binding of text controls to the text layer it
/// selects is not part of this system (no host here).
class QV_EXPORT QVProjectPublishingCtlr : public QVAutoObjectTabController {
public:
    ~QVProjectPublishingCtlr() override;

    /// The pane for nodes (one project node), with the heading brick when
    /// includeHeader; null for an empty list.
    static std::unique_ptr<QVProjectPublishingCtlr> make(const std::vector<QVSceneNode*>& nodes,
                                                         QVViewCtlrDelegate* delegate, bool includeHeader,
                                                         YNBuildContext* context);

    bool buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context) override;
    void buildUIForFolder(QVViewControllerGroup& group, QVChannelBase* folder, YNBuildContext* context);
    void buildUIForChannelBase(QVViewControllerGroup& group, QVChannelBase* channel, YNBuildContext* context);
    /// One published proxy: its target's control (or enable row).
    void buildUIForChannel(QVViewControllerGroup& group, QVChannelBase* proxy, YNBuildContext* context);
    void updateEnableState() override;
    void notify(std::uint32_t flags) override;
    /// Every channel label of group whose channel is published shows the
    /// proxy's name.
    static void setPublishedNamesInCtlr(QVViewController& group, QVPublishSettings& settings);

    QVProjectNode* projectNode() const { return _pProjectNode; }
    bool isInPlexa() const { return _isInPlexa; }
    bool isIncludingHeader() const { return _isIncludingHeader; }
    QVProjCtlrDelegate* projDelegate() const { return _pProjDelegate.get(); }

protected:
    using QVAutoObjectTabController::QVAutoObjectTabController;
    friend class QVAutoInspectorController;

private:
    void rebuild();

    QVScene* _pScene = nullptr;
    bool _isInPlexa = false;
    bool _isIncludingHeader = false;
    std::unique_ptr<QVProjCtlrDelegate> _pProjDelegate;
    QVProjectNode* _pProjectNode = nullptr;
    bool _isHUDBuild = false;
    bool _isRebuilding = false;
    QVViewControllerGroup* _content = nullptr;
    /// The height of the rows' group that the pane's own height counts.
    double _contentHeightShown = 0;
};
