/*
 * Builds the inspector's folder controllers for texture maps, their placement, material options,
 * 3D extrusion properties and text style attributes, and keeps them in step with their channels.
 * Each has a heading and, once built, a group of rows. The texture map controller also keeps
 * pointers to rows owned by its group, through which it hides rows and pairs them with another
 * map's channels. Selections of several objects arrive through addOrResetAssociatedChannel, where
 * an add joins a further channel and a reset replaces what was there.
 * QVRegisterMaterialFolderControllers must run before these classes can be found by name.
 */
#include <Talvex/UI/QVMaterialTextureTransformsController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>
#include <Talvex/Channels/QVChannelImageWithTransform.h>
#include <Talvex/CompositorObject/MaterialTextureTransformer.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVChannelMaterialLayerMap.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapScale.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/UI/QVChanObjectRefWithPickerController.h>
#include <Talvex/UI/QVChannelImageWithOptionsBaseController.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVControllerClasses.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/QVViewCtlrRoot.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelRotation3D.h>

#include <ui/View.h>

#include <algorithm>
#include <string>

namespace {

/// Fold flag of a texture map whose rows are not indented.
constexpr std::uint32_t kMttNoIndentFoldFlag = 0x400000;

/// The rows of a texture map: the base hides and shows rows as their
/// channels' flags say, then the levels stay shown while they are enabled
/// (the map marks them with the hidden flag) and the frame rows follow the
/// source again.
class QVMaterialMapRowsGroup final : public QVViewControllerGroup {
public:
    QVMaterialMapRowsGroup(QVChannelBase* map, YNBuildContext* context) : QVViewControllerGroup(map, context) {}
    void updateHideShowState() override
    {
        // The base goes first because it may hide the level rows by their flag, which the loop
        // below undoes.
        QVViewControllerGroup::updateHideShowState();
        // The row pointers live in the parent controller. Under another parent, or while there is
        // none, the base's result stands.
        auto* owner = dynamic_cast<QVMaterialTextureTransformsController*>(parentController());
        if (!owner)
            return;
        bool changed = false;
        // Either pointer is null when its row was not built, so a map without levels passes
        // through unchanged.
        for (QVViewController* level : {owner->whiteCtrl(), owner->blackCtrl()})
            if (level && level->view() && level->view()->isHidden()) {
                level->view()->setHidden(false);
                changed = true;
            }
        if (changed)
            restack();
        // Comes last, since the base pass may have shown or hidden the frame rows by their flags
        // alone. It restacks by itself if it changes a row.
        owner->showHideFrameControllers();
    }
};

// Chooses the group handed to the base constructor. A texture map gets an empty group that the
// controller's constructor fills afterwards; other channels get the ordinary enclosed group. The
// test must stay the same as the one in that constructor, or a map could be left without rows or
// an ordinary folder filled as a map.
std::unique_ptr<QVViewControllerGroup> mttGroupFor(QVChannelBase* channel, YNBuildContext* context)
{
    if (!dynamic_cast<QVChannelMaterialLayerMap*>(channel) || dynamic_cast<QVChannelImageWithTransform*>(channel))
        return QVChanFolderController::makeEnclosedGroup(channel, context);
    auto group = std::make_unique<QVMaterialMapRowsGroup>(channel, context);
    // Starts at the width of the label and parameter columns with no height, as there are no rows
    // yet.
    group->view()->setFrame(ui::Rect(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth, 0));
    group->indent();
    return group;
}

/// The row just added to group for channel (null when none was added).
QVViewController* mttAppend(QVViewControllerGroup& group, QVChannelBase* channel, YNBuildContext* context)
{
    // A grown count is the sign that a row was made: with 3 controllers before and 4 after, the
    // fourth is returned. If the call added several, the last one is returned.
    const std::size_t before = group.controllers().size();
    group.augmentUIWithChan(channel, context);
    return group.controllers().size() > before ? group.controllers().back().get() : nullptr;
}

/// Every controller at and below c forgets its associated channels.
void mttForgetAssociated(QVViewController& c)
{
    // The qualified call bypasses the overrides on purpose. A virtual call on a texture map
    // controller would enter its own addOrResetAssociatedChannel, which with null resets the rows
    // and opens the folder.
    c.QVViewController::addOrResetAssociatedChannel(nullptr, false, false);
    for (const auto& child : c.controllers())
        mttForgetAssociated(*child);
}

/// The format's first "%@" replaced by the argument.
std::string mttFill(const std::string& format, const std::string& argument)
{
    std::string text = format;
    // "%@ Options" with "Gold" gives "Gold Options"; a format without the mark comes back
    // unchanged, and a second mark stays in the text.
    if (const std::size_t at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

} // namespace

// ---- texture map ------------------------------------------------------------------------------

QVMaterialTextureTransformsController::QVMaterialTextureTransformsController(QVChannelBase* channel,
                                                                             YNBuildContext* context)
    : QVChanFolderController(channel, mttGroupFor(channel, context), context)
{
    // For a channel that is not a plain texture map the constructor stops here: the group stays as
    // mttGroupFor made it and no row pointer is filled.
    auto* map = dynamic_cast<QVChannelMaterialLayerMap*>(channel);
    if (!map || dynamic_cast<QVChannelImageWithTransform*>(channel) || !group())
        return;
    // The order matters: the rows are made first, then the fold state is restored, and didBuildUI
    // last, because it needs the image row to decide whether the frame rows show.
    augmentController(*group(), *map, context);
    group()->setIsInnerGroup(true);
    restoreFoldState();
    didBuildUI();
}

// Matches its own name and then asks the base, so the names of base classes match too. The other
// controllers here answer in the same way.
bool QVMaterialTextureTransformsController::isKindOfClass(const std::string& name) const
{
    return name == "QVMaterialTextureTransformsController" || QVChanFolderController::isKindOfClass(name);
}

void QVMaterialTextureTransformsController::augmentController(QVViewControllerGroup& group,
                                                              QVChannelMaterialLayerMap& map, YNBuildContext* context)
{
    // The order of these calls is the order of the rows. A channel for which the group makes no
    // row leaves a null pointer, which is why later uses test each pointer first.
    _imageCtrl = mttAppend(group, &map.getImage(), context);
    // The map marks enabled levels with the hidden flag: their rows are
    // built then, and shown.
    if (map.getWhiteLevel().testFlag(kQVChannelFlagHidden)) {
        // The white level's flag decides for both rows; the black level's own flag is not read.
        _whiteCtrl = mttAppend(group, &map.getWhiteLevel(), context);
        _blackCtrl = mttAppend(group, &map.getBlackLevel(), context);
        for (QVViewController* level : {_whiteCtrl, _blackCtrl})
            if (level && level->view())
                level->view()->setHidden(false);
    }
    // Here and for invert the flag has its plain meaning, the reverse of the levels above: a
    // hidden channel gets no row at all.
    if (!map.getBumpType().testFlag(kQVChannelFlagHidden))
        _bumpMapTypeCtrl = mttAppend(group, &map.getBumpType(), context);
    if (!map.getInvert().testFlag(kQVChannelFlagHidden))
        _invertCtrl = mttAppend(group, &map.getInvert(), context);
    _wrapModeCtrl = mttAppend(group, &map.getWrapMode(), context);
    _frameCtrl = mttAppend(group, &map.getFrameChannel(), context);
    _holdFrameCtrl = mttAppend(group, &map.getHoldFrame(), context);
    QVChannelMaterialMapTransform& placement = map.getTransform();
    _transformCtrl = mttAppend(group, &placement, context);
    // These four rows belong to the placement folder's own controller, so they are looked up there
    // by channel instead of being appended to this group.
    if (_transformCtrl) {
        _positionCtrl = _transformCtrl->getControllerForChan(&placement.getOffset());
        _scaleCtrl = _transformCtrl->getControllerForChan(&placement.getScale());
        _rotationCtrl = _transformCtrl->getControllerForChan(&placement.getRotation());
        _transformModeCtrl = _transformCtrl->getControllerForChan(&placement.getTransformMode());
    }
    group.restack();
}

void QVMaterialTextureTransformsController::didBuildUI()
{
    showHideFrameControllers();
}

// A notification may mean that the image source has changed, and the frame rows depend on it, so
// they are checked again after the base has handled it.
void QVMaterialTextureTransformsController::notify(std::uint32_t flags)
{
    QVChanFolderController::notify(flags);
    showHideFrameControllers();
}

void QVMaterialTextureTransformsController::showHideFrameControllers()
{
    if (!_imageCtrl)
        return;
    // The source in the image row decides. An image channel of another type is passed on as null.
    const bool show = ShowFrameControllersForObjectManipRef(dynamic_cast<QVChanObjectManipRef*>(_imageCtrl->channel()));
    bool changed = false;
    // A row is touched only when its state is wrong: with show true, a hidden row is turned
    // visible and a visible one is left alone. Repeated calls therefore cause no restacking, which
    // matters because this runs on every notification.
    for (QVViewController* row : {_frameCtrl, _holdFrameCtrl})
        if (row && row->view() && row->view()->isHidden() == show) {
            row->view()->setHidden(!show);
            changed = true;
        }
    if (changed && group())
        group()->restack();
}

// Handles three cases. A channel that is not a plain texture map is treated as for an ordinary
// folder. A reset to a map repoints this folder and its rows. An add of a map, or a null channel,
// is passed on row by row. In the last two cases the answer depends on the placement row, so
// without one it is false.
bool QVMaterialTextureTransformsController::addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force)
{
    auto* map = dynamic_cast<QVChannelMaterialLayerMap*>(channel);
    // Null is let through here, as it stands for a reset to nothing and is handled further down.
    if ((channel && !map) || dynamic_cast<QVChannelImageWithTransform*>(channel)) {
        // An ordinary folder: this controller, then its heading and rows.
        const bool taken = QVChanFolderController::addOrResetAssociatedChannel(channel, isAdd, force);
        // The heading and the rows follow only if the folder itself took the channel.
        if (taken && channel)
            for (QVViewController* part : {heading(), static_cast<QVViewController*>(group())})
                if (part)
                    part->addOrResetAssociatedChannel(channel, isAdd, force, true);
        return taken;
    }
    if (!isAdd && map) {
        // A reset to another map: it becomes the channel of this folder and
        // of every row (by identifier path), their other maps forgotten.
        const bool wasCollapsed = !force && isCollapsed();
        // The map already belongs to this folder, so nothing needs repointing; the associated
        // channels are dropped from here down.
        if (channel == pChan)
            mttForgetAssociated(*this);
        else
            repointChannel(channel, true);
        // Puts back the fold state read before the channel changed, so a folder that was closed is
        // closed again. With force the state stays as the steps above left it.
        if (!force)
            collapse(wasCollapsed);
        // Repointing gives no result to pass on, so having a placement row counts as success.
        return _transformCtrl != nullptr;
    }
    // Only an add of a map, or a null channel, gets this far.
    if (heading())
        heading()->addOrResetAssociatedChannel(channel, isAdd, force, true);
    if (group())
        group()->addOrResetAssociatedChannel(channel, isAdd, force, false);
    // Pairs a row with the channel of the same role in the other map, so the invert row gets that
    // map's invert channel. A row that was not built is skipped, even if the other map would show
    // one.
    auto rowTakes = [&](QVViewController* row, QVChannelBase* counterpart) {
        if (row)
            row->addOrResetAssociatedChannel(counterpart, isAdd, force);
    };
    // A null channel (a reset to none) reaches every row as null.
    rowTakes(_imageCtrl, map ? &map->getImage() : nullptr);
    rowTakes(_whiteCtrl, map ? &map->getWhiteLevel() : nullptr);
    rowTakes(_blackCtrl, map ? &map->getBlackLevel() : nullptr);
    rowTakes(_invertCtrl, map ? &map->getInvert() : nullptr);
    rowTakes(_bumpMapTypeCtrl, map ? &map->getBumpType() : nullptr);
    rowTakes(_wrapModeCtrl, map ? &map->getWrapMode() : nullptr);
    rowTakes(_frameCtrl, map ? &map->getFrameChannel() : nullptr);
    rowTakes(_holdFrameCtrl, map ? &map->getHoldFrame() : nullptr);
    // The placement folder with its rows: its answer is the answer.
    const bool answer = _transformCtrl && _transformCtrl->addOrResetAssociatedChannel(
                                              map ? &map->getTransform() : nullptr, isAdd, force, true);
    // The folder's own record is updated after its rows. The qualified base call is essential, as
    // an unqualified one would enter this method again without end.
    if (isAdd) {
        QVChanFolderController::addOrResetAssociatedChannel(channel, true, force);
    } else {
        // A reset to a map has returned above, so the channel is null here and wasCollapsed is
        // false. Without force the folder therefore ends up open.
        const bool wasCollapsed = channel && !force && isCollapsed();
        QVChanFolderController::addOrResetAssociatedChannel(channel, false, force);
        if (!force)
            collapse(wasCollapsed);
    }
    return answer;
}

// ---- placement folder ---------------------------------------------------------------------------

QVChannelMaterialMapTransformController::QVChannelMaterialMapTransformController(QVChannelBase* channel,
                                                                                 YNBuildContext* context)
    : QVChanFolderController(channel, context, newLabeledParamController(channel, context))
{
    addOrResetAssociatedChannel(channel, false, false);
}

bool QVChannelMaterialMapTransformController::isKindOfClass(const std::string& name) const
{
    return name == "QVChannelMaterialMapTransformController" || QVChanFolderController::isKindOfClass(name);
}

// Called while the base class's constructor arguments are being evaluated, so it must rely on its
// parameters and not on the object's state.
std::unique_ptr<QVViewController>
QVChannelMaterialMapTransformController::newLabeledParamController(QVChannelBase* folder, YNBuildContext* context)
{
    // The shared transform's folder is told apart by its ID and gets a heading with its own column
    // width. Other folders, and a null one, go to the standard heading.
    if (folder && folder->getID() == MaterialTextureTransformer::kSharedTransformID)
        return std::make_unique<QVCustomWidthLabeledParamController>(folder, context);
    return makeHeading(folder, context);
}

QVViewController* QVChannelMaterialMapTransformController::row(std::size_t index) const
{
    // The rows sit in the second controller, and with fewer than two there is no group yet. The
    // index counts from zero: with 4 rows, 3 is the last and 4 gives null.
    if (controllers().size() < 2)
        return nullptr;
    const auto& rows = controllers()[1]->controllers();
    return index < rows.size() ? rows[index].get() : nullptr;
}

// ---- texture map as a plain folder -----------------------------------------------------------------

namespace {

// Unlike mttGroupFor, this fills the group at once. It runs before the controller is constructed,
// so it calls augmentEnclosedGroup by class and not through an object.
std::unique_ptr<QVViewControllerGroup> mttPlainMapGroup(QVChannelBase* channel, YNBuildContext* context)
{
    auto group = std::make_unique<QVViewControllerGroup>(channel, context);
    group->view()->setFrame(ui::Rect(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth, 0));
    auto* map = dynamic_cast<QVChannelFolder*>(channel);
    // Only a folder with the flag set stays unindented; a channel that is not a folder is indented
    // as well.
    if (!map || !map->testFoldFlag(kMttNoIndentFoldFlag))
        group->indent();
    QVChannelMaterialLayerMapController::augmentEnclosedGroup(*group, channel, context);
    return group;
}

} // namespace

QVChannelMaterialLayerMapController::QVChannelMaterialLayerMapController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanFolderController(channel, mttPlainMapGroup(channel, context), context)
{
}

bool QVChannelMaterialLayerMapController::isKindOfClass(const std::string& name) const
{
    return name == "QVChannelMaterialLayerMapController" || QVChanFolderController::isKindOfClass(name);
}

void QVChannelMaterialLayerMapController::augmentEnclosedGroup(QVViewControllerGroup& group, QVChannelBase* channel,
                                                               YNBuildContext* context)
{
    // The rows are made from the folder as a whole, without the level and frame handling of
    // QVMaterialTextureTransformsController.
    group.augmentUIWithFolder(channel, context);
}

// ---- material options ---------------------------------------------------------------------------------

QVMaterialOptionsFolderGroupController::QVMaterialOptionsFolderGroupController(QVChannelBase* channel,
                                                                               YNBuildContext* context)
    : QVChanFolderController(channel, context)
{
    updateLabelControllerWithCurrentMaterialName();
}

bool QVMaterialOptionsFolderGroupController::isKindOfClass(const std::string& name) const
{
    return name == "QVMaterialOptionsFolderGroupController" || QVChanFolderController::isKindOfClass(name);
}

void QVMaterialOptionsFolderGroupController::update()
{
    // The material may have been renamed, or the folder given another channel, since the last
    // update, so the heading is rewritten before the base updates.
    updateLabelControllerWithCurrentMaterialName();
    QVChanFolderController::update();
}

void QVMaterialOptionsFolderGroupController::updateLabelControllerWithCurrentMaterialName()
{
    auto* label = dynamic_cast<QVChanLabelController*>(heading());
    QVObjectManipulator* material = pChan ? pChan->getObjectManipulator() : nullptr;
    // The heading keeps its text when it is not a label controller or when the channel belongs to
    // no object.
    if (!label || !material)
        return;
    // The name is set into a localized format, so each language can place it where its word order
    // needs it.
    const std::string format =
        QVLocalizedString(KWString("Material Inspector Controller Material Options Format")).toUTF8();
    label->setCustomLabelString(KWString(mttFill(format, material->getName().toUTF8())));
}

// ---- 3D extrusion properties --------------------------------------------------------------------------

QV3DExtrusionPropertiesFolderGroupController::QV3DExtrusionPropertiesFolderGroupController(QVChannelBase* channel,
                                                                                           YNBuildContext* context)
    : QVChanFolderController(channel, context)
{
}

// Takes over a heading and a group made by the caller, both of which are moved into the base.
QV3DExtrusionPropertiesFolderGroupController::QV3DExtrusionPropertiesFolderGroupController(
    QVChannelBase* channel, std::unique_ptr<QVViewController> heading, std::unique_ptr<QVViewControllerGroup> group,
    YNBuildContext* context)
    : QVChanFolderController(channel, std::move(heading), std::move(group), context)
{
}

bool QV3DExtrusionPropertiesFolderGroupController::isKindOfClass(const std::string& name) const
{
    return name == "QV3DExtrusionPropertiesFolderGroupController" || QVChanFolderController::isKindOfClass(name);
}

bool QV3DExtrusionPropertiesFolderGroupController::addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd,
                                                                              bool force)
{
    // Null fails the cast too, so this folder cannot be reset to nothing: the call returns false
    // and the heading, rows and channel list stay as they were.
    if (!dynamic_cast<QV3DExtrusionProperties*>(channel))
        return false;
    if (heading())
        heading()->addOrResetAssociatedChannel(channel, isAdd, force, true);
    if (group())
        group()->addOrResetAssociatedChannel(channel, isAdd, force, false);
    if (isAdd) {
        // The list holds the further channels, without the main one and without repeats. With A as
        // pChan, adding B twice and then A leaves just B in it.
        if (channel != pChan && std::find(pChanList.begin(), pChanList.end(), channel) == pChanList.end())
            pChanList.push_back(channel);
    } else {
        // A reset makes the channel the main one and drops the further ones, so the selection
        // starts again from this channel.
        pChan = channel;
        pChanList.clear();
    }
    return true;
}

// ---- text style attribute folder ------------------------------------------------------------------

QVTXStyleAttributeFolderGroupController::Parent::~Parent() = default;

// The base is given a null group, so a folder that starts closed has no rows until twiddle first
// opens it.
QVTXStyleAttributeFolderGroupController::QVTXStyleAttributeFolderGroupController(QVChannelBase* channel,
                                                                                 YNBuildContext* context)
    : QVChanFolderController(channel, std::unique_ptr<QVViewControllerGroup>(), context)
{
    // A folder that is open already has been opened: its rows are built.
    if (!isCollapsed())
        createEnclosedGroupFromSubChannels();
}

bool QVTXStyleAttributeFolderGroupController::isKindOfClass(const std::string& name) const
{
    return name == "QVTXStyleAttributeFolderGroupController" || QVChanFolderController::isKindOfClass(name);
}

void QVTXStyleAttributeFolderGroupController::twiddle()
{
    // A single controller is the heading alone, meaning the rows have not been made. Once the
    // group stands beside it, this block is skipped.
    if (controllers().size() == 1) {
        auto* root = dynamic_cast<QVViewCtlrRoot*>(rootCtlr());
        const bool interactive = root && root->isAnimationEnabled();
        // Animation is off while the rows are built and joined, and is switched on again only if
        // it was on before, so a root that had it off keeps it off.
        if (interactive)
            root->setAnimationEnabled(false);
        // The loop that follows runs over a copy of pChanList, so a change to the list during the
        // calls cannot upset the iteration.
        createEnclosedGroupFromSubChannels();
        // The rows made now edit the selection's other folders too.
        if (group())
            for (QVChannelBase* other : std::vector<QVChannelBase*>(pChanList.begin(), pChanList.end()))
                group()->addOrResetAssociatedChannel(other, true, true, true);
        // The parent is told once the rows also hold the other folders' channels. A parent that
        // does not implement Parent is passed over.
        if (auto* parent = dynamic_cast<Parent*>(parentController()))
            parent->styleAttributeControllerDidCreateEnclosingGroup(this);
        if (interactive)
            root->setAnimationEnabled(true);
    }
    // The base does the actual opening or closing, so the group must be in place by now. Animation
    // is back on at this point and can apply to the opening.
    QVChanFolderController::twiddle();
}

// ---- registration -----------------------------------------------------------------------------------

namespace {

template <class Controller>
void mttRegister(const char* name)
{
    // A class already registered under the name is kept, so calling this again changes nothing.
    if (!QVControllerClasses::hasClass(name))
        QVControllerClasses::registerClass(name, [](QVChannelBase* channel, YNBuildContext* context) {
            // A null channel yields a null controller, so the constructors registered here are not
            // run with one.
            return std::unique_ptr<QVViewController>(channel ? new Controller(channel, context) : nullptr);
        });
}

} // namespace

void QVRegisterMaterialFolderControllers()
{
    mttRegister<QVMaterialTextureTransformsController>("QVMaterialTextureTransformsController");
    mttRegister<QVChannelMaterialMapTransformController>("QVChannelMaterialMapTransformController");
    mttRegister<QVChannelMaterialLayerMapController>("QVChannelMaterialLayerMapController");
    mttRegister<QVMaterialOptionsFolderGroupController>("QVMaterialOptionsFolderGroupController");
    mttRegister<QV3DExtrusionPropertiesFolderGroupController>("QV3DExtrusionPropertiesFolderGroupController");
    mttRegister<QVTXStyleAttributeFolderGroupController>("QVTXStyleAttributeFolderGroupController");
    static bool named = false;
    // The class registrations above can be repeated, but the namer cannot: each further call would
    // wrap the current one in another layer.
    if (named)
        return;
    named = true;
    // A material layer's texture map and a layered material's options
    // folder name their rows' classes.
    QVControllerClasses::setNamer([before = QVControllerClasses::namer()](const QVChannelBase* channel) -> std::string {
        // The first match wins, ahead of the earlier namer. A layer map that is also a
        // QVChannelImageWithTransform gets this class too, and its constructor then leaves it an
        // ordinary folder.
        if (dynamic_cast<const QVChannelMaterialLayerMap*>(channel))
            return "QVMaterialTextureTransformsController";
        // The ID alone does not settle it: the channel must also be a folder directly under the
        // root channel of a layered material, so the same ID elsewhere is not caught. The channel
        // must not be null here.
        if (channel->getID() == QVLayeredMaterial::kOptionsFolderID && dynamic_cast<const QVChannelFolder*>(channel) &&
            dynamic_cast<QVLayeredMaterial*>(channel->getObjectManipulator()) &&
            channel->getParent() == dynamic_cast<QVLayeredMaterial*>(channel->getObjectManipulator())->getRootChannel())
            return "QVMaterialOptionsFolderGroupController";
        // Other channels go to the namer that was installed before this one; if there was none,
        // the name is empty.
        return before ? before(channel) : std::string();
    });
}
