#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVAutoInspectorController.h>

#include <paneline/QVViewControllerGroup.h>
#include <paneline/QVViewCtlrRoot.h>

#include <vector>

class QVGroup;
class QVImageEnvironment;
class QVImageGenerator;
class QVImageMask;
class QVLight;
class QVSolid;

/// Hands every edit a row of a pane makes to the pane's own channelChanged
/// (the pane keeps dependent channels consistent there).
class QV_EXPORT QVPaneEditForwarder final : public QVViewCtlrRoot::Supervisor {
public:
    explicit QVPaneEditForwarder(QVViewController& pane) : _pane(pane) {}
    void channelChanged(QVChannelBase* channel, QVViewControllerGroup*, const CMTime& time,
                        std::uint32_t qualifiers) override
    {
        _pane.channelChanged(channel, time, qualifiers);
    }

private:
    QVViewController& _pane;
};

/// The image masks of the selection, edited together: the source well, then
/// one brick of the colour channel, blend mode, invert, stencil and stretch
/// switches. Stencil is forced on where the masked element allows only
/// stencil masks; stretch only applies without stencil.
class QV_EXPORT QVImageMaskInspectorController : public QVAutoObjectTabController {
public:
    bool buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context) override;
    /// Applies the stencil rules to every selected mask.
    void enableDisableUI();
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    const std::vector<QVImageMask*>& imageMasks() const { return _imageMasks; }

protected:
    using QVAutoObjectTabController::QVAutoObjectTabController;
    friend class QVAutoInspectorController;

private:
    QVPaneEditForwarder _forwarder{*this};
    std::vector<QVImageMask*> _imageMasks;
};

/// One image generator: the generator inspector component of its type, or
/// of the nearest type it derives from, makes the tab's controller.
class QV_EXPORT QVImageGeneratorInspectorCtrl : public QVAutoObjectTabController {
public:
    bool buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context) override;
    void buildUI(QVSceneNode* node, YNBuildContext* context) override;

protected:
    using QVAutoObjectTabController::QVAutoObjectTabController;
    friend class QVAutoInspectorController;
};

/// The group pane: the groups' object folders in one brick. A 360 group
/// has no pane. After every change the groups' rasterisation flags and the
/// visibility of their parameters are checked again; when either changed,
/// the inspector rebuilds (0x20).
class QV_EXPORT QVGroupInspectorController : public QVAutoObjectTabController {
public:
    bool buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context) override;
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    bool updateRasterizationFlags();
    bool updateHiddenChannels();
    void changeBlendModeToNormal();
    /// Notifications reach the inspector on a later pass of the main loop,
    /// so a rebuild never releases the pane under its own call: nothing to
    /// hold here.
    void delayedRelease() {}
    const std::vector<QVGroup*>& groups() const { return _groups; }

protected:
    using QVAutoObjectTabController::QVAutoObjectTabController;
    friend class QVAutoInspectorController;

private:
    QVPaneEditForwarder _forwarder{*this};
    std::vector<QVGroup*> _groups;
};

/// The light pane: the light brick (the parameters of its model), then the
/// shadow brick unless the shadow folder is hidden. A change of model
/// rebuilds the pane (0x80000).
class QV_EXPORT QVLightInspectorController : public QVAutoObjectTabController {
public:
    bool buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context) override;
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    void notify(std::uint32_t flags) override;
    void delayedRelease() {}
    QVLight* light() const { return _pLight; }
    QVViewController* lightBrick() const { return _lightBrick; }
    QVViewController* shadowBrick() const { return _shadowBrick; }

protected:
    using QVAutoObjectTabController::QVAutoObjectTabController;
    friend class QVAutoInspectorController;

private:
    QVPaneEditForwarder _forwarder{*this};
    QVLight* _pLight = nullptr;
    QVViewController* _lightBrick = nullptr;
    QVViewController* _shadowBrick = nullptr;
};

/// The properties of several elements: the ordinary properties pane when
/// their properties folders match, else only the parameters all of them
/// share (up to the first that differs), each editing every element.
class QV_EXPORT QVElementPropertiesInspectorCtlr : public QVAutoPropertiesTabController {
public:
    bool buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context) override;
    static bool isChannelCompatible(const QVChannelBase* a, const QVChannelBase* b);
    static int numberVisibleDescendants(const QVChannelBase* folder);
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    /// Whether the pane shows only the shared parameters.
    bool isCommonView() const { return _commonView; }

protected:
    using QVAutoPropertiesTabController::QVAutoPropertiesTabController;
    friend class QVAutoInspectorController;

private:
    QVPaneEditForwarder _forwarder{*this};
    std::vector<QVSceneNode*> _elementsList;
    bool _commonView = false;
};

/// An image environment: the environment inspector component of its type,
/// or of the nearest type it derives from, makes the tab's controller.
class QV_EXPORT QVImageEnvironmentInspectorCtrl : public QVAutoObjectTabController {
public:
    bool buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context) override;
    void buildUI(QVSceneNode* node, YNBuildContext* context) override;

protected:
    using QVAutoObjectTabController::QVAutoObjectTabController;
    friend class QVAutoInspectorController;
};

/// The rows of an object's own parameter folder (a generator's, a solid's,
/// an environment's); the disclosure toggle goes to its only child group.
class QV_EXPORT QVParameterFolderInspectorGroup : public QVViewControllerGroup {
public:
    QVParameterFolderInspectorGroup(QVChannelBase* folder, YNBuildContext* context);
    ~QVParameterFolderInspectorGroup() override;
    void twiddle() override;
};

class QV_EXPORT QVGeneratorInspectorController : public QVParameterFolderInspectorGroup {
public:
    explicit QVGeneratorInspectorController(QVImageGenerator* generator);
};

class QV_EXPORT QVSolidInspectorController : public QVParameterFolderInspectorGroup {
public:
    explicit QVSolidInspectorController(QVSolid* solid);
};

class QV_EXPORT QVEnvironmentInspectorController : public QVParameterFolderInspectorGroup {
public:
    explicit QVEnvironmentInspectorController(QVImageEnvironment* environment);
};
