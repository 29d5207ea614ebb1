#include <Talvex/UI/QVProjectPublishingCtlr.h>

#include <Talvex/UI/QVPublishCreateFolderCtlr.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVPublishSettings.h>
#include <Talvex/UI/QVEnableFolderParamCtrl.h>
#include <Talvex/UI/QVSmallParamControllers.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/YNBuildContext.h>
#include <paneline/YNParamPulldownCtlr.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <ui/View.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

/// Fold flag of a folder shown (and published) as one switchable unit.
constexpr std::uint32_t kPublishedUnitFoldFlag = 0x20000;
/// The build-context key that has compound channels' rows open.
constexpr const char* kPublishingDisclosesCompound = "DisclosesCompoundChannels";
/// Flags that rebuild the pane (objects or channels added, removed or
/// replaced among them): the published set may have changed.
constexpr std::uint32_t kPublishingRebuildFlags = 0x8000410;

/// The enable row of a published switchable folder or object: its label and
/// the switch, whose own title is hidden.
class QVPublishedEnableRow final : public QVLabeledParamController {
public:
    QVPublishedEnableRow(QVChannelBase* target, YNBuildContext* context) : QVLabeledParamController(target, context)
    {
        buildRow(context, false, false);
        auto label = std::make_unique<QVEnableFolderLabelCtlr>(target, context);
        label->view()->setFrame(YNBuildContext::labelViewFrame());
        addController(std::move(label), false);
        view()->addSubview(controllers().back()->sharedView());
        auto box = std::make_unique<QVEnableFolderParamCtrl>(target, context);
        box->setIsLabelHidden(true);
        _box = box.get();
        addController(std::move(box), false);
        view()->addSubview(controllers().back()->sharedView());
        // Its parameter menu's Reset goes to the label: the folders enabled.
        if (context && context->shouldDisplayAnimIndicator()) {
            addPulldownControllerToController(this, target, context);
            _pullDown = dynamic_cast<YNParamPulldownCtlr*>(controllers().back().get());
        }
        layOutValue();
    }
    bool isKindOfClass(const std::string& name) const override
    {
        return name == "QVPublishedEnableRow" || QVLabeledParamController::isKindOfClass(name);
    }

protected:
    void layOutValue() override
    {
        if (_box && _box->view()) {
            const ui::Rect v = valueFrame();
            _box->view()->setFrame(ui::Rect(v.minX(), 0, v.width(), view()->frame().height()));
        }
        // The pull-down stays at the right end of the row as laid out now.
        if (_pullDown)
            _pullDown->resizeColumnsLabelWidth(0, 0);
    }

private:
    QVEnableFolderParamCtrl* _box = nullptr;
    YNParamPulldownCtlr* _pullDown = nullptr;
};

bool isPublishedUnitTarget(QVChannelBase* target)
{
    if (dynamic_cast<QVChannelObjectRootBase*>(target))
        return true;
    auto* folder = dynamic_cast<QVChannelFolder*>(target);
    return folder && !folder->isCompoundChannel() && (folder->getFoldFlags() & kPublishedUnitFoldFlag);
}

} // namespace

QVProjectPaneHeadingRow::QVProjectPaneHeadingRow(QVChannelBase* channel, YNBuildContext* context,
                                                 const KWString& label)
    : QVLabeledParamController(channel, context)
{
    buildRow(context, true, false);
    if (!label.empty())
        if (QVChanLabelController* text = labelController())
            text->setCustomLabelString(label);
}

bool QVProjectPaneHeadingRow::isKindOfClass(const std::string& name) const
{
    return name == "QVProjectPaneHeadingRow" || QVLabeledParamController::isKindOfClass(name);
}

// --- The delegate ------------------------------------------------------------------------------

QVProjCtlrDelegate::QVProjCtlrDelegate(QVScene* scene)
    : QVYtViewCtlrDelegate(scene), _pSettings(scene ? scene->getPublishSettings() : nullptr)
{
}

QVChannelBase* QVProjCtlrDelegate::proxyFor(QVChannelBase* channel) const
{
    return _pSettings && channel ? _pSettings->getProxyChannelForTarget(channel) : nullptr;
}

void QVProjCtlrDelegate::select(bool select, QVChannelBase* channel)
{
    if (channel && channel->testFlag(kQVChannelFlagSelected) != select)
        channel->setFlag(kQVChannelFlagSelected, select);
}

bool QVProjCtlrDelegate::controllerDoesOverrideName(QVViewController* controller)
{
    return controller && proxyFor(controller->associatedChannel());
}

KWString QVProjCtlrDelegate::controllerOverriddenName(QVViewController* controller)
{
    QVChannelBase* channel = controller ? controller->associatedChannel() : nullptr;
    if (!channel)
        return KWString();
    QVChannelBase* proxy = proxyFor(channel);
    return proxy ? proxy->getName() : channel->getName();
}

void QVProjCtlrDelegate::controllerSetName(QVViewController* controller, const KWString& name)
{
    if (QVChannelBase* proxy = proxyFor(controller ? controller->associatedChannel() : nullptr))
        proxy->setName(name, true);
}

bool QVProjCtlrDelegate::controllerShouldDragChannel(QVViewController*, QVChannelBase* channel)
{
    return proxyFor(channel) != nullptr;
}

void QVProjCtlrDelegate::controllerWriteChannelsToPasteboard(QVViewController* controller,
                                                             const std::vector<QVChannelBase*>& channels,
                                                             const std::string& pasteboardName)
{
    std::vector<QVChannelBase*> proxies;
    for (QVChannelBase* channel : channels)
        if (QVChannelBase* proxy = proxyFor(channel))
            proxies.push_back(proxy);
    QVYtViewCtlrDelegate::controllerWriteChannelsToPasteboard(controller, proxies, pasteboardName);
}

std::uint32_t QVProjCtlrDelegate::controllerDraggingSourceOperationMask(QVViewController*, QVChannelBase* channel,
                                                                        bool forLocal)
{
    QVChannelBase* proxy = proxyFor(channel);
    if (!proxy || !channel->testFlag(kQVChannelFlagSelected))
        return 0;
    QVObjectManipulator* owner = proxy->getObjectManipulator();
    return owner ? QVDragOpToNSDragOpQV(owner->getSourceOperationMask(proxy, forLocal)) : 0;
}

bool QVProjCtlrDelegate::setupDropInfo(DropInfo& info, const QVDraggingInfo& sender, QVChannelBase* channel,
                                       std::uint32_t location)
{
    if (QVChannelBase* proxy = proxyFor(channel))
        return QVYtViewCtlrDelegate::setupDropInfo(info, sender, proxy, location);
    // No proxy: a drop here lands nowhere.
    info = DropInfo();
    info.scene = nullptr;
    return true;
}

// --- The pane ------------------------------------------------------------------------------------

QVProjectPublishingCtlr::~QVProjectPublishingCtlr() = default;

std::unique_ptr<QVProjectPublishingCtlr> QVProjectPublishingCtlr::make(const std::vector<QVSceneNode*>& nodes,
                                                                       QVViewCtlrDelegate* delegate,
                                                                       bool includeHeader, YNBuildContext* context)
{
    if (nodes.empty())
        return nullptr;
    std::unique_ptr<QVProjectPublishingCtlr> pane(new QVProjectPublishingCtlr(Deferred{}));
    pane->_isIncludingHeader = includeHeader;
    if (!pane->initWithSceneNodes(nodes, delegate, context))
        return nullptr;
    return pane;
}

bool QVProjectPublishingCtlr::buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context)
{
    if (nodes.size() != 1)
        return true;
    _pProjectNode = dynamic_cast<QVProjectNode*>(nodes.front());
    if (!nodes.front())
        _pProjectNode = nullptr;
    _pScene = _pProjectNode ? dynamic_cast<QVScene*>(_pProjectNode->getScene()) : nullptr;
    if (!_pScene || !context)
        return true;
    _isHUDBuild = context->isHUD();
    _isInPlexa = !context->bundleIdentifier().empty() && context->bundleIdentifier() == KWString(QVTalvexBundleID());
    QVViewCtlrDelegate* kept = context->delegate();
    if (_isInPlexa) {
        if (!_pProjDelegate)
            _pProjDelegate = std::make_unique<QVProjCtlrDelegate>(_pScene);
        setDelegate(_pProjDelegate.get());
        context->setDelegate(_pProjDelegate.get());
    }
    const std::optional<bool> disclosed = context->boolValue(kPublishingDisclosesCompound);
    context->setBool(kPublishingDisclosesCompound, true);

    // The rows live in one group of the pane, so that a rebuild replaces
    // them where they are.
    if (!_content) {
        auto content = std::make_unique<QVViewControllerGroup>(nullptr, context);
        _content = content.get();
        addController(std::move(content), true);
    }
    QVPublishSettings* settings = _pScene->getPublishSettings();
    QVViewControllerGroup* target = _content;
    std::unique_ptr<QVViewControllerGroup> group;
    if (_isIncludingHeader) {
        group = std::make_unique<QVViewControllerGroup>(_pProjectNode->getRootChannel(), context);
        target = group.get();
    }
    if (settings) {
        settings->publishBuildOptionsIfNeeded();
        buildUIForFolder(*target, settings->getPublishedFolder(), context);
        if (!_isInPlexa)
            setPublishedNamesInCtlr(*target, *settings);
        // Inside the application the published parameters can be grouped:
        // the New Folder row follows them.
        if (_isInPlexa && !_isHUDBuild)
            target->addController(std::make_unique<QVPublishCreateFolderCtlr>(_pScene, context), true);
    }
    if (_isIncludingHeader) {
        auto heading = std::make_unique<QVProjectPaneHeadingRow>(
            _pProjectNode->getRootChannel(), context, QVLocalizedString("Inspector Published Parameters Heading"));
        group->indent();
        heading->setIsBrick(true);
        _content->addController(std::make_unique<QVFolderGroupController>(std::move(heading), std::move(group), context),
                                true);
    }

    // Rows added to (or removed from) the group change its height without
    // telling the pane: the pane follows what the group holds now.
    if (const ui::View* shown = _content->view()) {
        const double height = shown->frame().height();
        if (height != _contentHeightShown) {
            const double delta = height - _contentHeightShown;
            _contentHeightShown = height;
            resizedSubview(_content, delta);
        }
    }

    if (disclosed)
        context->setBool(kPublishingDisclosesCompound, *disclosed);
    else
        context->removeKey(kPublishingDisclosesCompound);
    context->setDelegate(kept);
    return true;
}

void QVProjectPublishingCtlr::buildUIForFolder(QVViewControllerGroup& group, QVChannelBase* folder,
                                               YNBuildContext* context)
{
    auto* children = dynamic_cast<QVChannelFolder*>(folder);
    if (!children)
        return;
    for (QVChannelBase* child : children->getChildren())
        if (!child->testFlag(kQVChannelFlagHidden) || child->testFlag(0x400000))
            buildUIForChannelBase(group, child, context);
}

void QVProjectPublishingCtlr::buildUIForChannelBase(QVViewControllerGroup& group, QVChannelBase* channel,
                                                    YNBuildContext* context)
{
    if (!channel)
        return;
    if (!channel->isFolder()) {
        buildUIForChannel(group, channel, context);
        return;
    }
    // A folder the user made in the published set: its heading, then its
    // published channels, indented.
    auto inner = std::make_unique<QVViewControllerGroup>(channel, context);
    buildUIForFolder(*inner, channel, context);
    inner->indent();
    auto heading = std::make_unique<QVProjectPaneHeadingRow>(channel, context);
    group.addController(std::make_unique<QVFolderGroupController>(std::move(heading), std::move(inner), context), true);
}

void QVProjectPublishingCtlr::buildUIForChannel(QVViewControllerGroup& group, QVChannelBase* proxy,
                                                YNBuildContext* context)
{
    QVPublishSettings* settings = _pScene ? _pScene->getPublishSettings() : nullptr;
    QVChannelBase* target = settings ? settings->getTargetChannelForProxy(proxy) : nullptr;
    if (!target)
        return;
    if (isPublishedUnitTarget(target)) {
        group.addController(std::make_unique<QVPublishedEnableRow>(target, context), true);
        return;
    }
    // Outside the application an object reference is not shown at all.
    if (!_isInPlexa && dynamic_cast<QVChanObjectManipRef*>(target))
        return;
    group.augmentUIWithChan(target, context);
}

void QVProjectPublishingCtlr::setPublishedNamesInCtlr(QVViewController& group, QVPublishSettings& settings)
{
    for (const auto& child : group.controllers()) {
        if (auto* label = dynamic_cast<QVChanLabelController*>(child.get())) {
            if (QVChannelBase* proxy = settings.getProxyChannelForTarget(label->associatedChannel()))
                label->setCustomLabelString(proxy->getName());
            continue;
        }
        setPublishedNamesInCtlr(*child, settings);
    }
}

void QVProjectPublishingCtlr::updateEnableState()
{
    if (_pProjectNode && _pProjectNode->isLocked()) {
        // A locked project: every published control is shown disabled,
        // whatever its own channel says, until the project is unlocked.
        setIgnoresChannelEnableState(true, true);
        std::function<void(QVViewController&)> disableAll = [&](QVViewController& c) {
            c.disable();
            for (const auto& child : c.controllers())
                disableAll(*child);
        };
        disableAll(*this);
    } else {
        setIgnoresChannelEnableState(false, true);
    }
    QVAutoObjectTabController::updateEnableState();
}

void QVProjectPublishingCtlr::notify(std::uint32_t flags)
{
    if ((flags & kPublishingRebuildFlags) && !_isRebuilding)
        rebuild();
    QVAutoObjectTabController::notify(flags);
}

void QVProjectPublishingCtlr::rebuild()
{
    if (!_pProjectNode)
        return;
    _isRebuilding = true;
    if (_content)
        while (!_content->controllers().empty())
            _content->removeController(_content->controllers().back().get());
    QVViewCtlrDelegate* d = delegate();
    YNBuildContext context(_isHUDBuild, d ? d->bundleID() : KWString(QVTalvexBundleID()));
    context.setDelegate(d);
    buildUIWithSceneNodes({_pProjectNode}, &context);
    if (_content)
        _content->restack();
    QVViewCtlrRoot::didBuildUI();
    updateHideShowState();
    update();
    _isRebuilding = false;
}
