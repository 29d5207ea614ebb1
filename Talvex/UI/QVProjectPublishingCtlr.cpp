/*
 * Builds and keeps up to date the pane of a project's published parameters: proxies in the scene's
 * published folder are resolved to the channels they stand for, and rows are made for those
 * targets. Rows of text-related targets are also bound by channel path and noted in two lists, so
 * a change of text selection or material can point them at other objects without a rebuild. The
 * rows live in one content group; a rebuild empties the lists, then the group, builds again, and
 * reassociates last. Inside the application a delegate answers name, drag and drop requests with
 * the proxy, because the rows themselves carry the target.
 */
#include <Talvex/UI/QVProjectPublishingCtlr.h>

#include <Talvex/UI/QVPublishCreateFolderCtlr.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Document/QVPublishSettings.h>
#include <Talvex/UI/QVEnableFolderParamCtrl.h>
#include <Talvex/UI/QVLibraryModule.h>
#include <Talvex/UI/QVSmallParamControllers.h>
#include <Talvex/UI/QVTextSearchDelegate.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/YNBuildContext.h>
#include <paneline/YNParamPulldownCtlr.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVChannelUint16.h>

#include <reelbase/RBNotificationCenter.h>

#include <runtime/NotificationCenter.h>

#include <ui/TextStyle.h>
#include <ui/View.h>

#include <algorithm>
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
    // The row owns its children through addController; _box and _pullDown are plain pointers to
    // two of them, for layout. layOutValue is called last, when both have been set.
    QVPublishedEnableRow(QVChannelBase* target, YNBuildContext* context) : QVLabeledParamController(target, context)
    {
        buildRow(context, false, false);
        auto label = std::make_unique<QVEnableFolderLabelCtlr>(target, context);
        label->view()->setFrame(YNBuildContext::labelViewFrame());
        addController(std::move(label), false);
        // The unique_ptr was moved from just above, so the view is fetched from the controller now
        // last in the list.
        view()->addSubview(controllers().back()->sharedView());
        auto box = std::make_unique<QVEnableFolderParamCtrl>(target, context);
        box->setIsLabelHidden(true);
        // Taken before the move below, which leaves box empty.
        _box = box.get();
        addController(std::move(box), false);
        view()->addSubview(controllers().back()->sharedView());
        // Its parameter menu's Reset goes to the label: the folders enabled.
        if (context && context->shouldDisplayAnimIndicator()) {
            addPulldownControllerToController(this, target, context);
            // The helper appends its controller to this row, so the last child is examined. The
            // cast gives null if that child is of another type, and layOutValue then skips it.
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
            // The box takes its horizontal extent from the value column and its height from the
            // row: a value frame at x 100, 150 wide, in a row 20 high gives the box (100, 0, 150,
            // 20).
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

/// Paths of a text layer's channels: its styles (each style's root is a
/// child of the styles folder), and its paragraphs' alignment and line
/// spacing (each paragraph's heading is a child of the paragraph folder).
constexpr const char* kTextStylesFolderPath = "./5";
// The last step, 354, is the same number as kTextParagraphFolderID; the two must change together,
// or line spacing rows would be recognised in one folder and searched for in another.
constexpr const char* kTextParagraphsFolderPath = "./2/354";
constexpr const char* kTextAlignmentPath = "./401";
// Serves twice: to recognise a line spacing target and to form the path "./404" looked up in each
// paragraph.
constexpr std::uint32_t kTextLineSpacingID = 404;
constexpr std::uint32_t kTextParagraphFolderID = 354;
/// Text selection changed.
constexpr std::uint32_t kTextSelectionFlag = 0x200000;
/// The layered material's factory class.
constexpr KWUUID kPublishedLayeredMaterialFactoryID{0xAEE0A639u, 0x27494ED1u, 0x9A9667C9u, 0xF83BADFDu};

// False for a null object and for one without a factory, so callers can pass the result of a
// failed cast.
bool factoryIsKindOf(QVObjectManipulator* object, const KWUUID& classID)
{
    const QVFactory* factory = object ? object->getFactory() : nullptr;
    return factory && factory->isKindOfClass(classID);
}

bool isTextLayerNode(QVObjectManipulator* object)
{
    auto* node = dynamic_cast<QVSceneNode*>(object);
    return node && QVTextSearchDelegate::isTextLayer(node);
}

/// Binds control to node by the paths given (an empty folder path: the
/// channel path is below the node's root).
void associateByPath(QVViewController& control, QVSceneNode& node, const KWString& chanPath, const char* folderPath)
{
    // All three parts are written at each call. A null folderPath stores an empty one, which
    // replaces any folder path the control had; a leftover would send the lookup through that
    // folder's children instead of straight from the node's root.
    control.addOrResetAssociatedID(node.getObjectID(), false);
    control.setAssociatedChanPath(chanPath);
    control.setAssociatedFolderChanPath(folderPath ? KWString(folderPath) : KWString());
}

// Decides between the single enable row and the ordinary parameter rows. An object's root
// qualifies whatever its fold flags; another folder needs bit 0x20000 and must not be compound.
// Fold flags 0x20001 pass, 0x10000 do not.
bool isPublishedUnitTarget(QVChannelBase* target)
{
    if (dynamic_cast<QVChannelObjectRootBase*>(target))
        return true;
    auto* folder = dynamic_cast<QVChannelFolder*>(target);
    return folder && !folder->isCompoundChannel() && (folder->getFoldFlags() & kPublishedUnitFoldFlag);
}

} // namespace

// Makes one of two layouts. The row label form returns before _folderLabel and _paramController
// are assigned, which is why the methods below test both for null; the bold form sets both and
// lays them out itself.
QVProjectPaneHeadingRow::QVProjectPaneHeadingRow(QVChannelBase* channel, YNBuildContext* context,
                                                 const KWString& label, Form form)
    : QVLabeledParamController(channel, context)
{
    if (form == Form::rowLabel) {
        buildRow(context, true, false);
        // An empty label leaves the text that the label controller already shows.
        if (!label.empty())
            if (QVChanLabelController* text = labelController())
                text->setCustomLabelString(label);
        return;
    }
    // A brick's heading: the folder label takes the whole row, its name in
    // bold; the brick does not fold and has no switch of its own.
    buildRow(context, false, false);
    auto heading = std::make_unique<QVFolderLabelController>(channel, context, false, true);
    // The label's own font is copied and only its weight changed, so its other attributes stay as
    // they were.
    if (QVLabelText* text = heading->labelText()) {
        ui::Font font = text->font();
        font.weight = 700;
        text->setFont(font);
    }
    if (!label.empty())
        heading->setCustomLabelString(label);
    // A plain pointer kept for layout and as the Reset delegate; the controller itself is handed
    // to the row two lines below.
    _folderLabel = heading.get();
    view()->addSubview(heading->sharedView());
    addController(std::move(heading), false);
    // The channel's parameter controller at the right end: its Reset goes
    // to the folder label.
    auto pullDown = std::make_unique<YNParamPulldownCtlr>(channel, context);
    // The delegate is the folder label owned by this same row, so label and pull-down belong to
    // one owner.
    pullDown->setResetDelegate(_folderLabel);
    _paramController = pullDown.get();
    addDecoration(std::move(pullDown), YNParamPulldownCtlr::defaultWidth());
    layOutValue();
}

// Does nothing for the row label form, which has no folder label. It runs again whenever the
// parameter controller is shown or hidden, because the label's width depends on that.
void QVProjectPaneHeadingRow::layOutValue()
{
    if (!_folderLabel || !_folderLabel->view() || !view())
        return;
    const ui::Rect row = view()->frame();
    // Only the label's vertical position and height are kept from its present frame; x and width
    // are computed anew.
    const ui::Rect f = _folderLabel->view()->frame();
    // The label stops short of a shown parameter controller.
    const double end = _paramController && !isResetButtonHidden() ? YNParamPulldownCtlr::defaultWidth() : 0;
    // In a row 200 wide with a pull-down 20 wide, the label gets 180 while the pull-down is shown
    // and 200 while it is hidden. The lower bound of 0 covers a row narrower than the pull-down.
    const double width = std::max(0.0, row.width() - end);
    _folderLabel->view()->setFrame(ui::Rect(0, f.minY(), width, f.height()));
    _folderLabel->fitLabelText(width);
    if (_paramController)
        _paramController->resizeColumnsLabelWidth(0, 0);
}

// Changes visibility first and lays out afterwards, since layOutValue reads the new state through
// isResetButtonHidden.
void QVProjectPaneHeadingRow::setIsResetButtonHidden(bool hidden)
{
    if (!_paramController || !_paramController->view())
        return;
    _paramController->view()->setHidden(hidden);
    layOutValue();
}

// A missing controller or view counts as hidden, so layOutValue then leaves no gap at the right
// end.
bool QVProjectPaneHeadingRow::isResetButtonHidden() const
{
    return !_paramController || !_paramController->view() || _paramController->view()->isHidden();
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

// The bridge from a row's target channel to its entry in the published set. Null means no
// settings, no channel or no proxy, and the methods below read it as "not published".
QVChannelBase* QVProjCtlrDelegate::proxyFor(QVChannelBase* channel) const
{
    return _pSettings && channel ? _pSettings->getProxyChannelForTarget(channel) : nullptr;
}

void QVProjCtlrDelegate::select(bool select, QVChannelBase* channel)
{
    // The flag is set only when it differs from the wanted state, so selecting a selected channel
    // does not touch it again.
    if (channel && channel->testFlag(kQVChannelFlagSelected) != select)
        channel->setFlag(kQVChannelFlagSelected, select);
}

bool QVProjCtlrDelegate::controllerDoesOverrideName(QVViewController* controller)
{
    return controller && proxyFor(controller->associatedChannel());
}

// A published channel goes by its proxy's name, another by its own; with no controller or no
// channel the result is empty.
KWString QVProjCtlrDelegate::controllerOverriddenName(QVViewController* controller)
{
    QVChannelBase* channel = controller ? controller->associatedChannel() : nullptr;
    if (!channel)
        return KWString();
    QVChannelBase* proxy = proxyFor(channel);
    return proxy ? proxy->getName() : channel->getName();
}

// Renaming a row writes to the proxy and leaves the target channel's name alone. For a channel
// without a proxy nothing is renamed.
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
    // Rows pass their target channels, but what is dragged is the published entry. Channels
    // without a proxy are left out and the others keep their order, so the list handed on can be
    // shorter than the one received, or empty.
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
    // A non-null proxy implies a non-null channel, so the flag can be read here. The selection is
    // looked up on the target, while the operation mask below is asked of the proxy's owner; 0
    // allows no drag operation.
    if (!proxy || !channel->testFlag(kQVChannelFlagSelected))
        return 0;
    QVObjectManipulator* owner = proxy->getObjectManipulator();
    return owner ? QVDragOpToNSDragOpQV(owner->getSourceOperationMask(proxy, forLocal)) : 0;
}

bool QVProjCtlrDelegate::setupDropInfo(DropInfo& info, const QVDraggingInfo& sender, QVChannelBase* channel,
                                       std::uint32_t location)
{
    // The drop is worked out against the proxy at the same location, so it concerns the entry in
    // the published set and not the channel that the entry stands for.
    if (QVChannelBase* proxy = proxyFor(channel))
        return QVYtViewCtlrDelegate::setupDropInfo(info, sender, proxy, location);
    // No proxy: a drop here lands nowhere.
    info = DropInfo();
    info.scene = nullptr;
    return true;
}

// --- The pane ------------------------------------------------------------------------------------

QVProjectPublishingCtlr::~QVProjectPublishingCtlr()
{
    // Both observers' callbacks hold a plain pointer to this pane, so they must be removed before
    // it goes; a later notification would otherwise call into a destroyed object.
    if (_textSelectionObserver)
        RBNotificationCenter().removeObserver(_textSelectionObserver);
    if (_materialObserver)
        RBNotificationCenter().removeObserver(_materialObserver);
}

// Gives null for an empty node list or a failed initialisation. In the second case the unique_ptr
// destroys the pane, and the destructor removes the observers already registered.
std::unique_ptr<QVProjectPublishingCtlr> QVProjectPublishingCtlr::make(const std::vector<QVSceneNode*>& nodes,
                                                                       QVViewCtlrDelegate* delegate,
                                                                       bool includeHeader, YNBuildContext* context)
{
    if (nodes.empty())
        return nullptr;
    std::unique_ptr<QVProjectPublishingCtlr> pane(new QVProjectPublishingCtlr(Deferred{}));
    // Set before initialisation because buildUIWithSceneNodes reads it to choose between bare rows
    // and a headed brick.
    pane->_isIncludingHeader = includeHeader;
    QVProjectPublishingCtlr* raw = pane.get();
    pane->_textSelectionObserver = RBNotificationCenter().addObserver(
        RBTextSelectionChangedNotification, nullptr, [raw](const rt::Notification&) { raw->textSelectionChanged(); });
    pane->_materialObserver =
        RBNotificationCenter().addObserver(RBTextInspectorControllerDidChangeMaterialNotification, nullptr,
                                           [raw](const rt::Notification&) { raw->materialsChanged(); });
    if (!pane->initWithSceneNodes(nodes, delegate, context))
        return nullptr;
    return pane;
}

// Used for the first build and again by rebuild, so members such as _content and _pProjDelegate
// are created only when absent. It returns true even where it builds nothing: several nodes, a
// node that is no project, no scene or no context.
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
    // An empty identifier does not count as the application. The result decides four things below:
    // the proxy delegate, the New Folder row, whether names are written into the labels, and
    // whether object references get a row.
    _isInPlexa = !context->bundleIdentifier().empty() && context->bundleIdentifier() == KWString(QVTalvexBundleID());
    // The context is the caller's, so its delegate is remembered here and put back at the end. The
    // early returns above come before any change to the context and have nothing to restore.
    QVViewCtlrDelegate* kept = context->delegate();
    if (_isInPlexa) {
        if (!_pProjDelegate)
            _pProjDelegate = std::make_unique<QVProjCtlrDelegate>(_pScene);
        // The pane and the context get a plain pointer to the delegate that this object owns. It
        // is made once and reused, so a rebuild hands out the same delegate as before.
        setDelegate(_pProjDelegate.get());
        context->setDelegate(_pProjDelegate.get());
    }
    // The optional keeps "not set" apart from "set to false": at the end a context that held false
    // gets false back, and one without the key has it removed again.
    const std::optional<bool> disclosed = context->boolValue(kPublishingDisclosesCompound);
    context->setBool(kPublishingDisclosesCompound, true);

    // The rows live in one group of the pane, so that a rebuild replaces
    // them where they are.
    if (!_content) {
        // Created once per pane; rebuild empties this group but keeps it, so its place among the
        // pane's controllers does not change.
        auto content = std::make_unique<QVViewControllerGroup>(nullptr, context);
        _content = content.get();
        addController(std::move(content), true);
    }
    QVPublishSettings* settings = _pScene->getPublishSettings();
    QVViewControllerGroup* target = _content;
    std::unique_ptr<QVViewControllerGroup> group;
    if (_isIncludingHeader) {
        // With a header the rows go into a separate group that becomes the body of the brick
        // below. Without one, target remains _content and the rows are added to it directly.
        group = std::make_unique<QVViewControllerGroup>(_pProjectNode->getRootChannel(), context);
        target = group.get();
    }
    if (settings) {
        // Called before the folder is walked: an entry it added afterwards would get no row in
        // this pass.
        settings->publishBuildOptionsIfNeeded();
        buildUIForFolder(*target, settings->getPublishedFolder(), context);
        // Outside the application the proxy delegate is not installed, so nothing would answer
        // with the proxies' names; they are written into the finished labels instead.
        if (!_isInPlexa)
            setPublishedNamesInCtlr(*target, *settings);
        // Inside the application the published parameters can be grouped:
        // the New Folder row follows them.
        if (_isInPlexa && !_isHUDBuild)
            target->addController(std::make_unique<QVPublishCreateFolderCtlr>(_pScene, context), true);
    }
    if (_isIncludingHeader) {
        auto heading = std::make_unique<QVProjectPaneHeadingRow>(
            _pProjectNode->getRootChannel(), context, QVLocalizedString("Inspector Published Parameters Heading"),
            QVProjectPaneHeadingRow::Form::boldFolderLabel);
        // Done while the group is still held here; the brick takes ownership of it just below.
        group->indent();
        heading->setIsBrick(true);
        // The brick's own edits address the published rows' channels, in
        // the folders of the published set too.
        auto brick = std::make_unique<QVFolderGroupController>(std::move(heading), std::move(group), context);
        brick->setIsTargetingSubctlrChans(true, true);
        _content->addController(std::move(brick), true);
    }

    // Rows added to (or removed from) the group change its height without
    // telling the pane: the pane follows what the group holds now.
    if (const ui::View* shown = _content->view()) {
        const double height = shown->frame().height();
        if (height != _contentHeightShown) {
            // With 120 recorded and 180 now, the pane is told +60 and 180 is recorded for the next
            // build. An unchanged height sends nothing, and comparing with the recorded height
            // keeps a rebuild from counting the rows twice.
            const double delta = height - _contentHeightShown;
            _contentHeightShown = height;
            resizedSubview(_content, delta);
        }
    }

    if (disclosed)
        context->setBool(kPublishingDisclosesCompound, *disclosed);
    else
        context->removeKey(kPublishingDisclosesCompound);
    // Undoes the change to the context only. The pane itself keeps the delegate it was given
    // above, which rebuild later reads back through delegate().
    context->setDelegate(kept);
    return true;
}

// Adds rows in the order of the folder's children. A null channel or one that is not a folder adds
// nothing.
void QVProjectPublishingCtlr::buildUIForFolder(QVViewControllerGroup& group, QVChannelBase* folder,
                                               YNBuildContext* context)
{
    auto* children = dynamic_cast<QVChannelFolder*>(folder);
    if (!children)
        return;
    // A hidden child is passed over unless it also carries 0x400000, which lets it have a row all
    // the same.
    for (QVChannelBase* child : children->getChildren())
        if (!child->testFlag(kQVChannelFlagHidden) || child->testFlag(0x400000))
            buildUIForChannelBase(group, child, context);
}

// Calls buildUIForFolder for a folder, which calls back here for its children, so nested folders
// give nested groups. With folder A holding p and folder B, and B holding q, the row of q ends up
// in B's group inside A's group.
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
    // The inner group is filled and indented before it is moved into the folder group. A folder
    // with no shown children still gets its heading.
    buildUIForFolder(*inner, channel, context);
    inner->indent();
    auto heading = std::make_unique<QVProjectPaneHeadingRow>(channel, context);
    group.addController(std::make_unique<QVFolderGroupController>(std::move(heading), std::move(inner), context), true);
}

// Turns one proxy into a row for its target. A proxy whose target cannot be found gets no row.
void QVProjectPublishingCtlr::buildUIForChannel(QVViewControllerGroup& group, QVChannelBase* proxy,
                                                YNBuildContext* context)
{
    QVPublishSettings* settings = _pScene ? _pScene->getPublishSettings() : nullptr;
    QVChannelBase* target = settings ? settings->getTargetChannelForProxy(proxy) : nullptr;
    if (!target)
        return;
    QVViewController* control = nullptr;
    if (isPublishedUnitTarget(target)) {
        auto row = std::make_unique<QVPublishedEnableRow>(target, context);
        control = row.get();
        group.addController(std::move(row), true);
    } else {
        // Outside the application an object reference is not shown at all.
        if (!_isInPlexa && dynamic_cast<QVChanObjectManipRef*>(target))
            return;
        // For a folder target, the control to bind is the first child of the controller returned,
        // not that controller itself. If it has no children there is nothing to bind, though what
        // was added to the group stays.
        control = group.augmentUIWithChan(target, context);
        if (control && target->isFolder())
            control = control->controllers().empty() ? nullptr : control->controllers().front().get();
    }
    // Comes last because binding needs the finished control; targets unrelated to text pass
    // through it unchanged.
    if (control)
        associateTextControl(control, target);
}

// Binds a row to a place in its text layer instead of one fixed channel, so it can follow other
// styles, paragraphs or layers. The cases are tried in order and the first that applies ends the
// method; a control that fits none keeps the plain binding it was built with.
void QVProjectPublishingCtlr::associateTextControl(QVViewController* control, QVChannelBase* target)
{
    QVObjectManipulator* object = target->getObjectManipulator();
    const bool labeled = dynamic_cast<QVLabeledParamController*>(control) != nullptr;

    // A text style: every style of its layer.
    if (auto* style = dynamic_cast<QVStyle*>(object); style && factoryIsKindOf(style, QVLibraryModule::kTextStyleType)) {
        // An unlabeled row of a style, or one whose style has no scene node, stays as built: the
        // return below keeps it from reaching the later cases.
        if (labeled && style->getSceneNode()) {
            // The channel path runs from the style's root, the folder path from the node's. A
            // target at "./7/12" in its style is therefore looked for as "./7/12" in each child of
            // the node's "./5".
            associateByPath(*control, *style->getSceneNode(), QVChannelRef(target, style->getRootChannel()).getRef(),
                            kTextStylesFolderPath);
            _pSelfReassociatingControllers.push_back(control);
        }
        return;
    }
    // A layered material of a text style: the material covering the same
    // facets in every style of its layer.
    if (auto* material = dynamic_cast<QVMaterialBase*>(object);
        material && factoryIsKindOf(material, kPublishedLayeredMaterialFactoryID) && labeled) {
        QVChannelBase* materialRoot = material->getRootChannel();
        auto* owner = dynamic_cast<QVStyle*>(material->getOwner());
        // The path begins at the parent of the material's root, so it includes the step into the
        // material. It is later tried on each child of the styles folder.
        if (owner && owner->getSceneNode() && materialRoot)
            associateByPath(*control, *owner->getSceneNode(), QVChannelRef(target, materialRoot->getParent()).getRef(),
                            kTextStylesFolderPath);
        MaterialDescription description;
        // A bit mask, read at time zero; materialChannelIn reads the candidates' masks at the same
        // time so that the two can be compared.
        description.materialFacets = material->facetAssignmentChannel().getValueAsInt(kCMTimeZero);
        QVMaterialLayerBase* layer = nullptr;
        // Climbs from the target, itself included, to the nearest enclosing layer. It ends with
        // null when the target lies in the material but in no layer.
        for (QVChannelBase* at = target; at && !layer; at = at->getParent())
            layer = dynamic_cast<QVMaterialLayerBase*>(at);
        if (layer) {
            // The path inside the layer is kept apart from the layer's ID and class, so that the
            // corresponding layer can be found in another material even if it sits at a different
            // path.
            description.layerToChanPath = QVChannelRef(target, layer).getRef();
            description.layerID = layer->getID();
            description.layerClassUUID = layer->getFactory() ? layer->getFactory()->getClassID() : KWUUID();
        } else {
            description.materialToChanPath = QVChannelRef(target, materialRoot).getRef();
        }
        // Recorded even when no path was bound above; reassociateMaterialChannels then falls back
        // on the control's own reassociation.
        _pMaterialControllers.emplace_back(control, std::move(description));
        return;
    }
    // Paragraph alignment: every paragraph of the layer (its row is the
    // alignment row of segmented controls, which binds like a labeled row).
    if (target->getParameterCtlrClassName() == "TXAlignmentController") {
        // The case is recognised by the controller class name, and the path is the fixed "./401"
        // and not one derived from the target. No test for a labeled row is made here.
        if (auto* node = dynamic_cast<QVSceneNode*>(object)) {
            associateByPath(*control, *node, KWString(kTextAlignmentPath), kTextParagraphsFolderPath);
            _pSelfReassociatingControllers.push_back(control);
        }
        return;
    }
    // Paragraph line spacing: the same.
    QVChannelBase* parent = target->getParent();
    // Matches by position: the target has ID 404, its parent is a paragraph's heading, and the
    // grandparent is the folder with ID 354. The heading's own ID is not checked, so the line
    // spacing of any paragraph qualifies.
    if (target->getID() == kTextLineSpacingID && parent && parent->getParent() &&
        parent->getParent()->getID() == kTextParagraphFolderID && isTextLayerNode(object)) {
        if (labeled) {
            // The static_cast relies on isTextLayerNode in the condition above, which is true only
            // if the object is a QVSceneNode.
            associateByPath(*control, *static_cast<QVSceneNode*>(object),
                            KWString("./" + std::to_string(target->getID())), kTextParagraphsFolderPath);
            _pSelfReassociatingControllers.push_back(control);
        }
        return;
    }
    // A behaviour or filter of a text layer: its channel on that layer.
    QVSceneNode* owner = nullptr;
    if (auto* behavior = dynamic_cast<QVBehavior*>(object))
        owner = behavior->getSceneNode();
    else if (auto* effect = dynamic_cast<QVEffect*>(object))
        owner = effect->getSceneNode();
    if (owner && QVTextSearchDelegate::isTextLayer(owner)) {
        // The path runs from the layer's root and there is no folder path, so the lookup gives at
        // most one channel per node, not one per style or paragraph.
        associateByPath(*control, *owner, QVChannelRef(target, owner->getRootChannel()).getRef(), nullptr);
        _pSelfReassociatingControllers.push_back(control);
    }
}

void QVProjectPublishingCtlr::didBuildUI()
{
    QVAutoObjectTabController::didBuildUI();
    // This order matters: reassociateChannels starts _styles afresh and the material pass adds to
    // it. The other way round, the styles retained for the material rows would be dropped again.
    reassociateChannels();
    reassociateMaterialChannels();
}

// Holds shared references to the styles behind the given channels. A channel leads to its style
// directly, or through the material it belongs to; channels of other objects are skipped.
void QVProjectPublishingCtlr::retainStylesUsedByAssociatedChans(const std::vector<QVChannelBase*>& channels)
{
    for (QVChannelBase* channel : channels) {
        QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
        auto* style = dynamic_cast<QVStyle*>(object);
        if (auto* material = dynamic_cast<QVMaterialBase*>(object); material && !style)
            style = dynamic_cast<QVStyle*>(material->getOwner());
        if (!style)
            continue;
        // The comparison is by pointer, so two channels of one style add it once. A style that no
        // shared_ptr owns yields null here and is not held.
        if (std::shared_ptr<QVStyle> alive = style->weak_from_this().lock())
            if (std::find(_styles.begin(), _styles.end(), alive) == _styles.end())
                _styles.push_back(std::move(alive));
    }
}

void QVProjectPublishingCtlr::reassociateChannels()
{
    // The styles shown until now stay alive while the controls leave them.
    std::vector<std::shared_ptr<QVStyle>> previous;
    // The old references move into a local and are released when the method returns, after the
    // controls have been bound to their new channels.
    previous.swap(_styles);
    for (QVViewController* control : _pSelfReassociatingControllers) {
        std::vector<QVChannelBase*> shown;
        // The result is not consulted, so a row that finds nothing stays in the pane; the material
        // pass below removes such rows.
        control->reassociateChannels(shown);
        retainStylesUsedByAssociatedChans(shown);
    }
}

// Finds the counterpart of a material row's channel under root, a child of the styles folder. The
// exact path is tried first, then the description recorded when the row was built: material by
// facets, layer by ID and class, then the path within it. Null means this style has no
// counterpart.
QVChannelBase* QVProjectPublishingCtlr::materialChannelIn(QVChannelBase* root, const QVViewController& control,
                                                          const MaterialDescription& description) const
{
    const QVChannelRef path(control.associatedChanPath());
    if (QVChannelBase* found = path.getChannel(root))
        return found;
    auto* style = root ? dynamic_cast<QVStyle*>(root->getObjectManipulator()) : nullptr;
    if (!style)
        return nullptr;
    // The first material of the style that covers one of the facets; no
    // other material is tried.
    QVMaterialBase* material = nullptr;
    // One shared bit is enough: recorded facets 5 (binary 101) match a candidate with 4 (100) but
    // not one with 2 (010).
    for (QVMaterialBase* candidate : style->getMaterials())
        if (candidate && (candidate->facetAssignmentChannel().getValueAsInt(kCMTimeZero) & description.materialFacets)) {
            material = candidate;
            break;
        }
    if (!material)
        return nullptr;
    // Tests whether an ID was recorded, not its value: it is present exactly when the target was
    // found within a layer.
    if (description.layerID) {
        auto* layered = dynamic_cast<QVLayeredMaterial*>(material);
        if (!layered)
            return nullptr;
        const KWUUID layerClass = description.layerClassUUID.value_or(KWUUID());
        auto isOfClass = [&layerClass](QVChannelBase* layer) {
            return layer && layer->getFactory() && layer->getFactory()->isKindOfClass(layerClass);
        };
        QVChannelBase* layer = nullptr;
        // The first pass wants both ID and class; the second takes the first layer of the right
        // class. For ID 3 of class C among layers 1 (C), 3 (D) and 4 (C), the first pass finds
        // nothing, since 3 has the wrong class, and the second picks 1.
        for (std::size_t i = 0; i < layered->getNumberOfLayers() && !layer; ++i)
            if (QVChannelFolder* candidate = layered->getLayer(i); candidate && candidate->getID() == *description.layerID &&
                                                                   isOfClass(candidate))
                layer = candidate;
        for (std::size_t i = 0; i < layered->getNumberOfLayers() && !layer; ++i)
            if (QVChannelFolder* candidate = layered->getLayer(i); isOfClass(candidate))
                layer = candidate;
        if (!layer)
            return nullptr;
        const KWString& inside = description.layerToChanPath.value_or(KWString());
        // A test for the prefix "./". A recorded path without it does not lead down into the
        // layer, and the layer itself is the result.
        if (inside.toUTF8().rfind("./", 0) == 0)
            return QVChannelRef(inside).getChannel(layer);
        return layer;
    }
    if (description.materialToChanPath)
        return QVChannelRef(*description.materialToChanPath).getChannel(material->getRootChannel());
    return nullptr;
}

// Rebinds the material rows to the matching channels in the styles of their nodes and drops the
// rows left with none. Styles are only added to _styles here, so they stay held until
// reassociateChannels next starts the list afresh.
void QVProjectPublishingCtlr::reassociateMaterialChannels()
{
    // Rows to drop are collected first and removed after the loop, because erasing from
    // _pMaterialControllers while iterating over it would invalidate the iteration.
    std::vector<QVViewController*> gone;
    for (auto& [control, description] : _pMaterialControllers) {
        // Each style is searched by the control's path first and by the
        // description where the path leads nowhere (its material's layers may
        // have identifiers of their own), so that every style's material of
        // those facets is reached, not only those the path finds.
        QVViewCtlrDelegate* d = control->delegate();
        // Without a path, a node or a delegate no search is possible, so the control reassociates
        // itself. Whatever the outcome, such a row is not removed.
        if (control->associatedChanPath().empty() || control->associatedSceneNodeIDs().empty() || !d) {
            std::vector<QVChannelBase*> shown;
            if (control->reassociateChannels(shown))
                retainStylesUsedByAssociatedChans(shown);
            continue;
        }
        const QVChannelRef folderPath(control->associatedFolderChanPath());
        std::vector<QVChannelBase*> found;
        for (std::uint32_t id : control->associatedSceneNodeIDs()) {
            QVChannelBase* root = d->channelObjectRootForID(id);
            if (!root)
                continue;
            // With no folder path, the channel path is resolved straight from the object's root
            // and the description is not used.
            if (control->associatedFolderChanPath().empty()) {
                if (QVChannelBase* channel = QVChannelRef(control->associatedChanPath()).getChannel(root))
                    found.push_back(channel);
                continue;
            }
            auto* folder = dynamic_cast<QVChannelFolder*>(folderPath.getChannel(root));
            if (!folder)
                continue;
            // Different children can lead to the same channel, so one already found is not added
            // twice.
            for (QVChannelBase* child : folder->getChildren())
                if (QVChannelBase* channel = materialChannelIn(child, *control, description))
                    if (std::find(found.begin(), found.end(), channel) == found.end())
                        found.push_back(channel);
        }
        if (control->rebindChannels(found)) {
            retainStylesUsedByAssociatedChans(found);
            continue;
        }
        gone.push_back(control);
    }
    // A control that found nothing leaves the pane and the rows below close
    // the gap.
    for (QVViewController* control : gone) {
        QVViewController* parent = control->parentController();
        // Read before the removal, after which the row is destroyed; the parent's own container
        // needs it to close the gap. A row 24 high reports -24.
        const double height = control->view() ? control->view()->frame().height() : 0;
        if (parent) {
            std::unique_ptr<QVViewController> taken = parent->removeController(control);
            if (QVViewController* above = parent->parentController(); above && height > 0)
                above->resizedSubview(parent, -height);
        }
        // The removed control was destroyed with taken at the end of the block above, so its
        // pointer is only compared here, not followed. With its entry gone, later passes no longer
        // look for channels for it; a rebuild is what can make the row again.
        _pMaterialControllers.erase(std::remove_if(_pMaterialControllers.begin(), _pMaterialControllers.end(),
                                                   [control](const auto& pair) { return pair.first == control; }),
                                    _pMaterialControllers.end());
    }
}

// Runs the material pass alone; rows in _pSelfReassociatingControllers do not depend on which
// materials are in use and keep their channels.
void QVProjectPublishingCtlr::materialsChanged() { reassociateMaterialChannels(); }

void QVProjectPublishingCtlr::textSelectionChanged()
{
    reassociateChannels();
    reassociateMaterialChannels();
}

void QVProjectPublishingCtlr::setPublishedNamesInCtlr(QVViewController& group, QVPublishSettings& settings)
{
    // Walks the whole controller tree. A label is renamed if its target has a proxy and otherwise
    // keeps its text; what lies below a label is not visited.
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
        // A std::function, because the lambda must be able to call itself to reach the nested
        // controllers.
        std::function<void(QVViewController&)> disableAll = [&](QVViewController& c) {
            c.disable();
            for (const auto& child : c.controllers())
                disableAll(*child);
        };
        disableAll(*this);
    } else {
        // Lets the controls follow their channels' enable state again, so unlocking the project
        // undoes the blanket disabling.
        setIgnoresChannelEnableState(false, true);
    }
    // Runs last in both cases, once the setting for ignoring channel state has its new value.
    QVAutoObjectTabController::updateEnableState();
}

void QVProjectPublishingCtlr::notify(std::uint32_t flags)
{
    // One bit in common with the mask is enough: flags of 0x10 alone cause a rebuild.
    // _isRebuilding keeps a notification raised during a rebuild from starting another, which
    // would clear the rows being built.
    if ((flags & kPublishingRebuildFlags) && !_isRebuilding)
        rebuild();
    // Tested separately from the rebuild bits, so a notification carrying both rebuilds first and
    // then reassociates the new rows.
    if (flags & kTextSelectionFlag) {
        reassociateChannels();
        reassociateMaterialChannels();
    }
    QVAutoObjectTabController::notify(flags);
}

// Replaces the rows inside the existing content group. Without a project node, as when the pane
// was made for several nodes, there is nothing to rebuild.
void QVProjectPublishingCtlr::rebuild()
{
    if (!_pProjectNode)
        return;
    _isRebuilding = true;
    // The controls bound by path go with the rows.
    _pSelfReassociatingControllers.clear();
    // Both lists hold plain pointers to rows, so they are emptied before the rows are destroyed
    // below.
    _pMaterialControllers.clear();
    if (_content)
        while (!_content->controllers().empty())
            _content->removeController(_content->controllers().back().get());
    // The first build's context belonged to its caller, so a new one is made from what the pane
    // remembers: the HUD setting and the current delegate, which also supplies the bundle
    // identifier. Without a delegate the application's own identifier is used.
    QVViewCtlrDelegate* d = delegate();
    YNBuildContext context(_isHUDBuild, d ? d->bundleID() : KWString(QVTalvexBundleID()));
    context.setDelegate(d);
    buildUIWithSceneNodes({_pProjectNode}, &context);
    if (_content)
        _content->restack();
    // The qualified call bypasses this class's didBuildUI, so the two reassociation passes which
    // that override makes are written out after it, in the same order.
    QVViewCtlrRoot::didBuildUI();
    reassociateChannels();
    reassociateMaterialChannels();
    updateHideShowState();
    update();
    // Cleared only after the final update, so notifications raised by any of the steps above still
    // find the guard set.
    _isRebuilding = false;
}
