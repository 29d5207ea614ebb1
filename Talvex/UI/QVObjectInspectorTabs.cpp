/*
 * Builds the inspector panes for image masks, generators, groups, lights, element properties and
 * image environments, and keeps dependent channels consistent while their rows are edited. The
 * mask, group, light and properties panes make their rows from the first selected node and
 * associate the matching channels of the other nodes with them. These four also install their
 * forwarder as supervisor at the start of a build, so a row's edit comes back to the pane's
 * channelChanged, which adjusts the nodes or posts flags to the document. Generators and
 * environments look up a component by object type and let it make the controller.
 */
#include <Talvex/UI/QVObjectInspectorTabs.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFolderLightShadow.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageEnvironment.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVLightingFolder.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSolid.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVUIComponentFamilies.h>

#include <paneline/QVChanFolderController.h>
#include <paneline/QVChanLabelController.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVUIComponents.h>
#include <paneline/YNBuildContext.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactory.h>

#include <runtime/Log.h>

#include <kernwell/KWString.h>

#include <string>

namespace {

// Walks node, scene, document and yields null as soon as one link is missing, so callers may pass
// a null node or one that is not in a scene.
QVDocument* otDocumentOf(QVSceneNode* node)
{
    QVScene* scene = node ? node->getScene() : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

// Posts to the document that holds the node; without a document the flags are dropped silently.
void otPost(QVSceneNode* node, std::uint32_t flags)
{
    if (QVDocument* doc = otDocumentOf(node))
        doc->postNotification(flags);
}

/// A brick's heading: the folder's label with a text of its own.
class BrickHeading final : public QVFolderLabelController {
public:
    BrickHeading(QVChannelBase* folder, YNBuildContext* context, KWString text)
        : QVFolderLabelController(folder, context), _text(std::move(text))
    {
        // Has to run here, not only in the base constructor: until the base is constructed,
        // virtual calls do not reach the override below and _text does not exist yet.
        update();
    }
    KWString labelTextForChannel(QVChannelBase* channel) override
    {
        // An empty text means "no heading of its own" and falls back to the folder's usual label;
        // otMakeBrick relies on this when it gets no key.
        return _text.empty() ? QVFolderLabelController::labelTextForChannel(channel) : _text;
    }

private:
    KWString _text;
};

/// A folder shown as one titled brick of its rows.
std::unique_ptr<QVChanFolderController> otMakeBrick(QVChannelBase* folder, const char* labelKey, YNBuildContext* context)
{
    // The key is localised here, so callers pass the key and not display text. A null key gives an
    // empty text, which BrickHeading turns into the folder's own label.
    KWString text = labelKey ? QVLocalizedString(KWString(labelKey)) : KWString();
    return std::make_unique<QVChanFolderController>(folder, context,
                                                    std::make_unique<BrickHeading>(folder, context, std::move(text)));
}

/// A component of family F along the factory chain of `object` (the
/// object's own type first), made for it; null with the log line when
/// none is found or it makes nothing.
template <class F, class Object>
std::unique_ptr<QVViewController> otControllerFromChain(Object* object, const char* kind)
{
    F* component = QVUIComponents::getInstance().findAlongFactoryChain<F>(object);
    // Fetched before the lookup because both warnings below name the object.
    const std::string name = object->getName().toUTF8();
    if (!component) {
        rt::Log::warning(std::string("No UI component for ") + kind + ": " + name);
        return nullptr;
    }
    std::unique_ptr<QVUIObject> made = component->create(object);
    // Ownership moves only after the cast has succeeded. If the component made something that is
    // not a view controller, `made` still owns it and destroys it on return.
    if (auto* controller = dynamic_cast<QVViewController*>(made.get())) {
        made.release();
        return std::unique_ptr<QVViewController>(controller);
    }
    rt::Log::warning(std::string("Unable to create UI for ") + kind + ": " + name);
    return nullptr;
}

} // namespace

// ---- image masks -----------------------------------------------------------------------------

bool QVImageMaskInspectorController::buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes,
                                                           YNBuildContext* context)
{
    setSupervisor(&_forwarder);
    // Cleared first so that a second build does not keep masks of the previous selection. Nodes
    // that are not image masks are skipped, and the build fails only when no mask is left.
    _imageMasks.clear();
    for (QVSceneNode* node : nodes)
        if (auto* mask = dynamic_cast<QVImageMask*>(node))
            _imageMasks.push_back(mask);
    if (_imageMasks.empty())
        return false;
    QVImageMask* first = _imageMasks.front();
    // Runs before any row exists, so the rows are made from channels whose stencil value and
    // enable states are already settled.
    enableDisableUI();

    std::vector<QVViewController*> rows;
    augmentUIWithChan(&first->getSourceChannel(), context);
    // The source row goes in first, at index 0 of `rows`; the five rows of the brick follow at 1
    // to 5. The association loop at the end depends on this order.
    rows.push_back(controllers().back().get());

    auto group = std::make_unique<QVViewControllerGroup>(&first->getObjectFolder(), context);
    group->view()->setFrame(ui::Rect(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth, 0));
    group->indent();
    // The order here is both the display order and the order of `counterparts` below, which has
    // the source channel in front. A channel added, removed or moved here needs the same change
    // there.
    QVChannelBase* const channels[] = {&first->getColorChannelChannel(), &first->getBlendModeChannel(),
                                       &first->getInvertChannel(), &first->getStencilChannel(),
                                       &first->getStretchChannel()};
    for (QVChannelBase* channel : channels) {
        group->augmentUIWithChan(channel, context);
        rows.push_back(group->controllers().back().get());
    }
    auto brick = std::make_unique<QVFolderGroupController>(
        std::make_unique<BrickHeading>(&first->getObjectFolder(), context,
                                       QVLocalizedString(KWString("Inspector Image Mask Brick"))),
        std::move(group), context);
    addController(std::move(brick), true);

    // Every row edits the same channel of each other mask.
    for (std::size_t i = 1; i < _imageMasks.size(); ++i) {
        QVImageMask* other = _imageMasks[i];
        // Entry k must be the same parameter as rows[k]: stencil, for example, is the fourth of
        // the brick's channels, so it is rows[4] and counterparts[4]. A slip would make one row
        // edit a different parameter of the other masks.
        QVChannelBase* const counterparts[] = {&other->getSourceChannel(),     &other->getColorChannelChannel(),
                                               &other->getBlendModeChannel(),  &other->getInvertChannel(),
                                               &other->getStencilChannel(),    &other->getStretchChannel()};
        for (std::size_t k = 0; k < rows.size(); ++k)
            if (rows[k])
                rows[k]->addAssociatedChannel(counterparts[k]);
    }
    return true;
}

// Works on the channels, not on the rows, and treats each mask by its own parent, so one mask of a
// selection can be forced to stencil while another stays free.
void QVImageMaskInspectorController::enableDisableUI()
{
    for (QVImageMask* mask : _imageMasks) {
        auto* owner = dynamic_cast<QVElement*>(mask->getParent());
        QVChannelBool& stencil = mask->getStencilChannel();
        if (owner && owner->restrictImageMaskToStencil()) {
            // The value is forced before the stretch line below reads getStencil(), so a mask
            // restricted to stencil also gets its stretch channel disabled in the same pass.
            stencil.setValue(kCMTimeZero, 1.0, false);
            stencil.enable(false, false);
        } else {
            stencil.enable(true, false);
        }
        mask->getStretchChannel().enable(!mask->getStencil(), false);
    }
}

void QVImageMaskInspectorController::channelChanged(QVChannelBase* channel, const CMTime&, std::uint32_t)
{
    if (_imageMasks.empty())
        return;
    QVImageMask* first = _imageMasks.front();
    // Rows are built on the first mask's channels, so comparing with that mask is enough to
    // recognise an edit made in this pane.
    if (channel == &first->getStencilChannel()) {
        // Order matters: the first call updates the channels, and the pane's enable state is
        // refreshed after that.
        enableDisableUI();
        updateEnableState();
    }
    // A new source can be reported by the source channel itself or by the image channel inside it.
    // Each selected mask is told, since they share the row.
    if (channel == &first->getSourceChannel().getImage() || channel == &first->getSourceChannel())
        for (QVImageMask* mask : _imageMasks)
            mask->sourceDidChange();
    otPost(first, 0x8);
}

// ---- image generators --------------------------------------------------------------------------

bool QVImageGeneratorInspectorCtrl::buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes,
                                                          YNBuildContext* context)
{
    // A component makes a controller for one object, so an empty or multiple selection is left to
    // the base class.
    if (nodes.size() != 1)
        return QVAutoObjectTabController::buildUIWithSceneNodes(nodes, context);
    buildUI(nodes.front(), context);
    return true;
}

// Leaves the tab without a controller when the node is not a generator or when the factory chain
// yields nothing; in the latter case the helper has already logged why.
void QVImageGeneratorInspectorCtrl::buildUI(QVSceneNode* node, YNBuildContext*)
{
    auto* generator = dynamic_cast<QVImageGenerator*>(node);
    if (!generator)
        return;
    if (std::unique_ptr<QVViewController> controller =
            otControllerFromChain<QVGeneratorInspectorComponent>(generator, "generator"))
        addController(std::move(controller), true);
}

// ---- groups ---------------------------------------------------------------------------------------

bool QVGroupInspectorController::buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context)
{
    setSupervisor(&_forwarder);
    // Emptied before the early returns, so a build that fails on an empty selection leaves no
    // groups behind for channelChanged to act on.
    _groups.clear();
    if (nodes.empty())
        return false;
    for (QVSceneNode* node : nodes) {
        auto* group = dynamic_cast<QVGroup*>(node);
        if (!group)
            continue;
        // Checked while collecting, before any brick is added: a single 360 group in the selection
        // refuses the pane for all of them.
        if (group->is360Group())
            return false;
        _groups.push_back(group);
    }
    QVChannelBase* folder = getRootChan(nodes.front());
    addController(otMakeBrick(folder, "Inspector Group Brick", context), true);
    // Starts at 1 because the brick already shows the first node's folder. One refused association
    // makes the whole build fail.
    for (std::size_t i = 1; i < nodes.size(); ++i)
        if (!addAssociatedChannel(getRootChan(nodes[i])))
            return false;
    return true;
}

bool QVGroupInspectorController::updateRasterizationFlags()
{
    bool changed = false;
    // The call stands to the left of || so that it runs for each group. With the operands swapped,
    // a first group that returned true would stop the later ones from being updated.
    for (QVGroup* group : _groups)
        changed = group->updateRasterizationFlags() || changed;
    return changed;
}

bool QVGroupInspectorController::updateHiddenChannels()
{
    bool changed = false;
    // Same operand order as in updateRasterizationFlags, for the same reason: no group may be
    // skipped once one has changed.
    for (QVGroup* group : _groups)
        changed = group->updateHiddenChannels(false) || changed;
    return changed;
}

void QVGroupInspectorController::changeBlendModeToNormal()
{
    // Touches only groups that have a fixed resolution or are precomposed, both judged at time
    // zero; other groups keep their blend mode.
    for (QVGroup* group : _groups)
        if (group->getFixedResolutionChannel().getValueAsInt(kCMTimeZero) != 0 || group->isPrecomposed(kCMTimeZero))
            group->changeBlendModeToNormal();
}

void QVGroupInspectorController::channelChanged(QVChannelBase*, const CMTime&, std::uint32_t)
{
    if (_groups.empty())
        return;
    QVGroup* first = _groups.front();
    delayedRelease();
    otPost(first, 0x8);
    // Both results are stored before they are tested. Written as one || expression, a change of
    // rasterisation flags would skip the hidden-channel update. 0x20 is posted at most once, even
    // when both changed.
    const bool rasterization = updateRasterizationFlags();
    const bool hidden = updateHiddenChannels();
    if (rasterization || hidden)
        otPost(first, 0x20);
}

// ---- lights -----------------------------------------------------------------------------------------

bool QVLightInspectorController::buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes, YNBuildContext* context)
{
    setSupervisor(&_forwarder);
    if (nodes.empty())
        return false;
    // The pane follows the first node only: if that is not a light the build fails, even when
    // later nodes are lights.
    _pLight = dynamic_cast<QVLight*>(nodes.front());
    if (!_pLight)
        return false;
    QVScene* scene = _pLight->getScene();
    // Brings the light's channels up to date before the brick is made from them, at the scene's
    // current time, or at time zero for a light without a scene.
    _pLight->refreshChannels(scene ? scene->getCurrentTime() : kCMTimeZero);
    QVChannelBase* folder = getRootChan(_pLight);
    QVFolderLightShadow& shadow = _pLight->getShadowFolder();
    // Remembers the state found, because the flag is changed below for the length of one call. A
    // folder that was hidden already stays hidden and gets no shadow brick.
    const bool shadowHidden = shadow.testFlag(kQVChannelFlagHidden);
    // Hidden while the light brick is made, so that brick leaves out the shadow rows, which get
    // their own brick afterwards. The flag must be cleared again before the shadow brick is built;
    // an early return added in between would leave the folder hidden.
    if (!shadowHidden)
        shadow.setFlag(kQVChannelFlagHidden, true);
    std::unique_ptr<QVChanFolderController> brick = otMakeBrick(folder, "Inspector Light Brick", context);
    _lightBrick = brick.get();
    addController(std::move(brick), true);
    if (!shadowHidden) {
        shadow.setFlag(kQVChannelFlagHidden, false);
        augmentUIWithChan(&shadow, context);
        _shadowBrick = controllers().back().get();
    }
    // Later nodes that are not lights are skipped without failing the build. Their shadow folders
    // are associated only if a shadow brick was made.
    for (std::size_t i = 1; i < nodes.size(); ++i)
        if (auto* other = dynamic_cast<QVLight*>(nodes[i])) {
            _lightBrick->addAssociatedChannel(getRootChan(other));
            if (_shadowBrick)
                _shadowBrick->addAssociatedChannel(&other->getShadowFolder());
        }
    return true;
}

void QVLightInspectorController::channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers)
{
    QVAutoObjectTabController::channelChanged(channel, time, qualifiers);
    if (_pLight && channel == &_pLight->getTypeChannel()) {
        // Refreshes the channels for the new type at the time of the edit before posting, so
        // whoever handles the notification finds them current.
        _pLight->refreshChannels(time);
        delayedRelease();
        otPost(_pLight, 0x80000);
    }
    // Applies when the shadow folder itself is the reported channel, whichever light it belongs
    // to; whether shadows are on is read at time zero, not at the edit's time.
    if (auto* shadow = dynamic_cast<QVFolderLightShadow*>(channel); shadow && shadow->hasShadows(kCMTimeZero))
        QVMsgTracerLogFeatureUsage("3D", "Shadows");
}

// Catches a changed light type that did not come through this pane's rows. It then posts 0x80000
// and returns without passing the flags to the base class.
void QVLightInspectorController::notify(std::uint32_t flags)
{
    QVDocument* doc = otDocumentOf(_pLight);
    QVNotificationManager* manager = doc ? doc->getNotificationManager() : nullptr;
    // A non-null manager implies a document, and a document implies a non-null _pLight, so both
    // can be dereferenced here without further checks.
    if (manager && manager->wasChannelModified(&_pLight->getTypeChannel())) {
        delayedRelease();
        doc->postNotification(0x80000);
        return;
    }
    QVAutoObjectTabController::notify(flags);
}

// ---- element properties ----------------------------------------------------------------------------

bool QVElementPropertiesInspectorCtlr::isChannelCompatible(const QVChannelBase* a, const QVChannelBase* b)
{
    // Two null channels count as incompatible too. Channels must share an ID before anything else
    // is compared.
    if (!a || !b || a->getID() != b->getID())
        return false;
    if (!a->testFlag(kQVChannelFlagFolder))
        return true;
    if (!b->testFlag(kQVChannelFlagFolder))
        return false;
    const auto* fa = dynamic_cast<const QVChannelFolder*>(a);
    const auto* fb = dynamic_cast<const QVChannelFolder*>(b);
    // A channel flagged as a folder that is not a QVChannelFolder counts as having no children.
    // Hence, once the counts match and are above zero, both pointers are valid in the loop.
    const std::size_t na = fa ? fa->getNumberOfChildren() : 0;
    const std::size_t nb = fb ? fb->getNumberOfChildren() : 0;
    if (na != nb)
        return false;
    // Children are paired by position, so order matters: IDs 1, 2 against 2, 1 fail at the first
    // pair although both folders hold the same set.
    for (std::size_t i = 0; i < na; ++i)
        if (!isChannelCompatible(fa->getChild(i), fb->getChild(i)))
            return false;
    return true;
}

namespace {

// A channel marked hidden still counts as shown if it is also marked hidden for now, so a
// temporary hiding does not change which parameters are compared.
bool otShownInPane(const QVChannelBase* channel)
{
    return !channel->testFlag(kQVChannelFlagHidden) || channel->testFlag(kQVChannelFlagHiddenForNow);
}

} // namespace

// Counts immediate children only: a shown folder with five rows inside adds 1, not 5. Anything
// that is not a folder gives 0.
int QVElementPropertiesInspectorCtlr::numberVisibleDescendants(const QVChannelBase* folder)
{
    const auto* children = dynamic_cast<const QVChannelFolder*>(folder);
    if (!children)
        return 0;
    int count = 0;
    for (const QVChannelBase* child : children->getChildren())
        if (otShownInPane(child))
            ++count;
    return count;
}

bool QVElementPropertiesInspectorCtlr::buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes,
                                                             YNBuildContext* context)
{
    setSupervisor(&_forwarder);
    _elementsList = nodes;
    _commonView = false;
    // With no node or one there is nothing to compare, so the ordinary pane is built and
    // _commonView stays false.
    if (nodes.size() < 2)
        return QVAutoPropertiesTabController::buildUIWithSceneNodes(nodes, context);
    QVChannelFolder& firstFolder = nodes.front()->getPropertiesFolder();
    std::vector<QVChannelBase*> common;
    bool mismatch = false;
    for (QVChannelBase* child : firstFolder.getChildren()) {
        if (!otShownInPane(child))
            continue;
        // Looks up each shown child of the first folder in the other nodes by ID, so its place at
        // the top level does not matter; inside a folder, isChannelCompatible does compare
        // positions.
        for (std::size_t i = 1; i < nodes.size() && !mismatch; ++i) {
            QVChannelBase* other = nodes[i]->getPropertiesFolder().getDescendant(child->getID());
            if (!other || !isChannelCompatible(child, other))
                mismatch = true;
        }
        // Ends the shared list at the first difference: with children A, B, C where only B
        // differs, the list is just A, although C matches.
        if (mismatch)
            break;
        common.push_back(child);
    }
    // So far only the first folder's children were looked up, so extra ones elsewhere went
    // unnoticed. Comparing counts finds them: 3 shown here and 4 in another node means the folders
    // differ, and the common view is used with all 3.
    if (!mismatch) {
        bool same = true;
        const int count = numberVisibleDescendants(&firstFolder);
        for (std::size_t i = 1; i < nodes.size(); ++i)
            same = same && numberVisibleDescendants(&nodes[i]->getPropertiesFolder()) == count;
        if (same)
            return QVAutoPropertiesTabController::buildUIWithSceneNodes(nodes, context);
    }
    _commonView = true;
    for (QVSceneNode* node : nodes)
        addAssociatedChannel(&node->getPropertiesFolder());
    for (QVChannelBase* channel : common) {
        augmentUIWithChan(channel, context);
        QVViewController* row = controllers().back().get();
        for (std::size_t i = 1; i < nodes.size(); ++i) {
            // The lookup found this channel in each node when `common` was filled, so it is
            // repeated here only to get the pointer for the association.
            QVChannelBase* counterpart = nodes[i]->getPropertiesFolder().getDescendant(channel->getID());
            if (!row->addAssociatedChannel(counterpart))
                return false;
        }
    }
    return true;
}

void QVElementPropertiesInspectorCtlr::channelChanged(QVChannelBase* channel, const CMTime& time,
                                                      std::uint32_t qualifiers)
{
    QVAutoPropertiesTabController::channelChanged(channel, time, qualifiers);
    // The rows belong to the first node, so its lighting and reflection folders identify the edit;
    // if it is not an element, nothing further is done.
    auto* first = _elementsList.empty() ? nullptr : dynamic_cast<QVElement*>(_elementsList.front());
    if (!first)
        return;
    QVChannelFolder& lighting = first->getLightingFolder();
    if (channel == lighting.getDescendant(QVLightingFolder::kSpecularityID)) {
        // A specularity channel that is not a QVChannel counts as off. The state read at the
        // edit's time decides for the shininess of all selected elements, and elements without
        // that channel are skipped.
        auto* specular = dynamic_cast<QVChannel*>(channel);
        const bool on = specular && specular->getValueAsInt(time) != 0;
        for (QVSceneNode* node : _elementsList)
            if (auto* element = dynamic_cast<QVElement*>(node))
                if (QVChannelBase* shininess = element->getLightingFolder().getDescendant(QVLightingFolder::kShininessID))
                    shininess->enable(on, false);
    }
    if (channel == &first->getReflectionFolder() && first->isReflectionEnabled())
        QVMsgTracerLogFeatureUsage("3D", "Reflections");
}

// ---- image environments --------------------------------------------------------------------------

bool QVImageEnvironmentInspectorCtrl::buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes,
                                                            YNBuildContext* context)
{
    if (nodes.empty())
        return false;
    // Each environment of the selection adds its own controller; rows are not shared through
    // associated channels as in the other multiple-selection panes.
    for (QVSceneNode* node : nodes)
        buildUI(node, context);
    return true;
}

void QVImageEnvironmentInspectorCtrl::buildUI(QVSceneNode* node, YNBuildContext*)
{
    auto* environment = dynamic_cast<QVImageEnvironment*>(node);
    if (!environment)
        return;
    if (std::unique_ptr<QVViewController> controller =
            otControllerFromChain<QVEnvironmentInspectorComponent>(environment, "environment"))
        addController(std::move(controller), true);
}

// ---- parameter folders of generators, solids and environments -------------------------------------

QVParameterFolderInspectorGroup::QVParameterFolderInspectorGroup(QVChannelBase* folder, YNBuildContext* context)
    : QVViewControllerGroup(folder, context)
{
    // With a null folder the group simply stays empty, which is what the derived constructors rely
    // on when they get a null object.
    if (folder && context)
        augmentUIWithFolder(folder, context);
}

QVParameterFolderInspectorGroup::~QVParameterFolderInspectorGroup() = default;

void QVParameterFolderInspectorGroup::twiddle()
{
    // Forwards only when the single child is itself a group. Two or more children, none at all, or
    // one plain row use the group's own toggle.
    if (controllers().size() == 1)
        if (auto* only = dynamic_cast<QVViewControllerGroup*>(controllers().front().get())) {
            only->twiddle();
            return;
        }
    QVViewControllerGroup::twiddle();
}

namespace {

/// The build context the parameter panes make for themselves; it lives as
/// long as the process (rows keep the context they were built with).
YNBuildContext* otPaneContext()
{
    // Created on first use and shared by all parameter panes. It is never deleted, so no row can
    // outlive it, even during shutdown.
    static YNBuildContext* const context = new YNBuildContext(false, KWString(QVTalvexBundleID()));
    return context;
}

} // namespace

// The object is needed only to find its folder and is not stored. A null generator passes a null
// folder on and gives an empty group.
QVGeneratorInspectorController::QVGeneratorInspectorController(QVImageGenerator* generator)
    : QVParameterFolderInspectorGroup(generator ? &generator->getGeneratorFolder() : nullptr, otPaneContext())
{
}

// Solids keep their parameters in a generator folder as well, so the rows come from the same
// accessor name as for generators.
QVSolidInspectorController::QVSolidInspectorController(QVSolid* solid)
    : QVParameterFolderInspectorGroup(solid ? &solid->getGeneratorFolder() : nullptr, otPaneContext())
{
}

QVEnvironmentInspectorController::QVEnvironmentInspectorController(QVImageEnvironment* environment)
    : QVParameterFolderInspectorGroup(environment ? &environment->getEnvironmentFolder() : nullptr, otPaneContext())
{
}
