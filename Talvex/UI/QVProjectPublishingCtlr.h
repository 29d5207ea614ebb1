#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVAutoInspectorController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVLabeledParamController.h>

#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QVFolderLabelController;
class YNParamPulldownCtlr;
class QVProjectNode;
class QVPublishSettings;
class QVScene;
class QVStyle;

/// The heading of a brick or folder of the project panes, with no value and
/// no animation control. As a row label it is the channel's label (or the
/// text given in its place) in the label column: the properties pane's
/// sections and the folders of the published set. As a brick's heading (the
/// published parameters', the snapshots') it is a folder label in bold
/// without disclosure triangle or enable box, and at the row's right end
/// the channel's parameter controller, whose Reset is the folder label's
/// (a brick whose edits address its rows resets those rows' channels).
class QV_EXPORT QVProjectPaneHeadingRow final : public QVLabeledParamController {
public:
    enum class Form { rowLabel, boldFolderLabel };
    QVProjectPaneHeadingRow(QVChannelBase* channel, YNBuildContext* context, const KWString& label = KWString(),
                            Form form = Form::rowLabel);
    bool isKindOfClass(const std::string& name) const override;
    /// The brick heading's folder label (null for a row label).
    QVFolderLabelController* folderLabel() const { return _folderLabel; }
    /// The brick heading's parameter controller (null for a row label).
    YNParamPulldownCtlr* paramController() const { return _paramController; }
    /// Hides (or shows again) the brick heading's reset: its parameter
    /// controller stays in the row, out of sight and out of reach.
    void setIsResetButtonHidden(bool hidden);
    bool isResetButtonHidden() const;

protected:
    void layOutValue() override;

private:
    QVFolderLabelController* _folderLabel = nullptr;
    YNParamPulldownCtlr* _paramController = nullptr;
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
/// Controls of text targets (text styles and their materials, paragraph
/// alignment and line spacing, behaviours and filters of text layers) are
/// bound by their layer's identifier and a channel path, and bound again
/// when the text selection changes (document flag 0x200000, or the host
/// editor's text-selection and material notifications), so that they edit
/// every style or paragraph of the text they stand for. A material control
/// whose material no longer covers its facets leaves the pane.
class QV_EXPORT QVProjectPublishingCtlr : public QVAutoObjectTabController {
public:
    /// What a material control of text records to find its channel again
    /// in the materials of another style (in memory only).
    struct MaterialDescription {
        /// "MaterialFacets": the material's facet mask at time zero.
        std::uint32_t materialFacets = 0;
        /// "LayerToChanPath", "LayerID", "LayerClassUUID": the target's path
        /// below its material layer, the layer's channel identifier and its
        /// factory's class, when the target lies inside a layer.
        std::optional<KWString> layerToChanPath;
        std::optional<std::uint32_t> layerID;
        std::optional<KWUUID> layerClassUUID;
        /// "MaterialToChanPath": the path below the material's root otherwise.
        std::optional<KWString> materialToChanPath;
    };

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
    /// The base's, then the text controls are bound again.
    void didBuildUI() override;
    /// Keeps the text styles of channels alive (those of material channels
    /// through the material's style) until the next binding.
    void retainStylesUsedByAssociatedChans(const std::vector<QVChannelBase*>& channels);
    /// Every self-binding control binds itself again; the styles of the
    /// channels they now show are kept. (The kit's form that binds this
    /// controller's own channels stays visible beside it.)
    using QVViewController::reassociateChannels;
    void reassociateChannels();
    /// Every material control binds itself again, by its own paths or by
    /// its description; one that cannot leaves the pane.
    void reassociateMaterialChannels();
    /// The host's notifications.
    void materialsChanged();
    void textSelectionChanged();

    const std::vector<QVViewController*>& selfReassociatingControllers() const
    {
        return _pSelfReassociatingControllers;
    }
    const std::vector<std::pair<QVViewController*, MaterialDescription>>& materialControllers() const
    {
        return _pMaterialControllers;
    }
    const std::vector<std::shared_ptr<QVStyle>>& retainedStyles() const { return _styles; }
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
    /// The text association of the control of a published target.
    void associateTextControl(QVViewController* control, QVChannelBase* target);
    /// The channel of a material control in the style below root (a child
    /// of the styles folder), found by its description.
    QVChannelBase* materialChannelIn(QVChannelBase* root, const QVViewController& control,
                                     const MaterialDescription& description) const;

    std::vector<QVViewController*> _pSelfReassociatingControllers;
    std::vector<std::pair<QVViewController*, MaterialDescription>> _pMaterialControllers;
    std::vector<std::shared_ptr<QVStyle>> _styles;
    std::uint64_t _textSelectionObserver = 0;
    std::uint64_t _materialObserver = 0;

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
