/*
 * Builds the object tabs for image elements, cameras and audio tracks out of channel folders. Each
 * build fills a row group from the first node's object folder, wraps it with makeBrick under a
 * localised heading and gives the brick to the tab. The camera and audio builds then associate the
 * other nodes' folders with that brick, so one row edits them all; a failed association ends the
 * build with false. The image element tab takes a single node and makes itself supervisor, so that
 * edits arrive in channelChanged, which converts, refits or updates the element.
 */
#include <Talvex/UI/QVObjectTabControllers.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/CompositorObject/QVAudioTrackBase.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Undo/QVDropZoneTypeUndo.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelButton.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <runtime/UndoManager.h>

#include <ui/View.h>

#include <memory>
#include <utility>

namespace {

/// A brick's heading: the folder's label under a name of the tab's own.
class BrickLabel final : public QVFolderLabelController {
public:
    BrickLabel(QVChannelBase* folder, YNBuildContext* context, KWString name)
        : QVFolderLabelController(folder, context), _name(std::move(name))
    {
        // Reads the member, as the parameter has been moved from by now.
        setName(_name, false, context);
    }
    // Answers the tab's own name for whatever channel is asked, so the heading does not show the
    // folder's name instead.
    KWString labelTextForChannel(QVChannelBase*) override { return _name; }

private:
    KWString _name;
};

bool hiddenFromInspector(const QVChannelBase* channel)
{
    return channel->testFlag(kQVChannelFlagHidden) || channel->testFlag(kQVChannelFlagHiddenForNow);
}

/// A folder controller for `folder` under the localised `labelKey`, holding
/// the rows `group` made; it edits its rows' channels (associating a folder
/// with it associates the rows' counterparts).
std::unique_ptr<QVFolderGroupController> makeBrick(QVChannelBase* folder, const char* labelKey,
                                                   std::unique_ptr<QVViewControllerGroup> group,
                                                   YNBuildContext* context)
{
    auto heading = std::make_unique<BrickLabel>(folder, context, QVLocalizedString(KWString(labelKey)));
    const double width = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;
    const ui::Rect f = heading->view()->frame();
    // Has to come before the heading is moved into the brick below, after which this pointer is
    // empty. Only the width changes; position and height stay.
    heading->view()->setFrame(ui::Rect(f.minX(), f.minY(), width, f.height()));
    auto brick = std::make_unique<QVFolderGroupController>(std::move(heading), std::move(group), context);
    brick->setIsTargetingSubctlrChans(true, true);
    return brick;
}

std::unique_ptr<QVViewControllerGroup> makeGroup(QVChannelBase* folder, YNBuildContext* context)
{
    auto group = std::make_unique<QVViewControllerGroup>(folder, context);
    group->view()->setFrame(ui::Rect(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth, 0));
    group->indent();
    return group;
}

} // namespace

// --- Image element -----------------------------------------------------------------------------

QVImageElementInspectorController::~QVImageElementInspectorController()
{
    // The base destructors run after this body, so the link to this object is cut while it is
    // still whole. A different supervisor set in the meantime stays.
    if (supervisor() == this)
        setSupervisor(nullptr);
}

bool QVImageElementInspectorController::buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes,
                                                              YNBuildContext* context)
{
    // Several image elements get no object tab.
    if (nodes.size() != 1)
        return false;
    // The size test also turned away an empty list, so front() is valid; a node of another type
    // fails the cast.
    auto* element = dynamic_cast<QVImageElement*>(nodes.front());
    if (!element)
        return false;
    buildUI(element, context);
    return true;
}

void QVImageElementInspectorController::buildUI(QVImageElement* element, YNBuildContext* context)
{
    _pImageElement = element;
    QVChannelFolder& object = element->getObjectFolder();
    auto group = makeGroup(&object, context);
    // Skips absent channels, and hidden ones unless evenHidden is set. kQVChannelFlagHiddenForNow
    // is not looked at here, so a channel with just that flag is still passed on.
    auto add = [&](QVChannelBase* channel, bool evenHidden = false) {
        if (channel && (evenHidden || !channel->testFlag(kQVChannelFlagHidden)))
            group->augmentUIWithChan(channel, context);
    };
    // Eight consecutive IDs, the same range channelChanged tests; the two must change together or
    // a type row's edit would convert nothing.
    for (std::uint32_t id = QVImageElement::kDropTypeCompositionID; id < QVImageElement::kDropTypeCompositionID + 8; ++id)
        add(element->getDropTypeSelectorChannel(id));
    add(&element->getDropMediaTypeChannel());
    add(object.getChildWithID(QVImageElement::kPassthroughPlaceholderID));
    add(object.getChildWithID(QVImageElement::kDropInputID));
    // A background drop zone always shows the media it holds.
    if (element->isBackgroundDropZone())
        add(&element->getFootageChannel(), true);
    add(&element->getDropPanChannel());
    add(&element->getDropScaleChannel());
    add(&element->getDropFillOpaqueChannel());
    add(&element->getDropFillColorChannel());
    add(&element->getDropUseDisplayAspectChannel());
    add(&element->getDropClearChannel());
    const char* label = element->isInputSource() ? "Inspector Reelton Placeholder Brick" : "Inspector Drop Zone Brick";
    // All rows must be in by now: add writes through group, which this call moves away.
    addController(makeBrick(&object, label, std::move(group), context), true);
    // Every row's edit reaches the tab.
    setSupervisor(this);
}

void QVImageElementInspectorController::channelChanged(QVChannelBase* channel, QVViewControllerGroup*,
                                                       const CMTime& time, std::uint32_t qualifiers)
{
    channelChanged(channel, time, qualifiers);
}

double QVImageElementInspectorController::displayAspectForElement(QVImageElement& element)
{
    QVScene* scene = element.getScene();
    const double pixelAspect = scene ? scene->getPixelAspectRatio() : 1.0;
    const CMTime zero{};
    const double W = element.getDropWidthChannel().getValueAsDouble(zero);
    const double H = element.getDropHeightChannel().getValueAsDouble(zero);
    double left = 0, right = 0, bottom = 0, top = 0;
    if (element.isCropped()) {
        // The crop is taken at the scene's current time, while the drop size above is read at time
        // zero.
        QVRenderState state(scene ? scene->getCurrentTime() : zero);
        element.getCrop(state, &left, &right, &bottom, &top);
    }
    double aspect = 1.0;
    // Dividing only by a positive height keeps the default of 1 for a crop that uses it up. For a
    // 1920 by 1080 drop with 240 cropped left and right and a pixel aspect of 1, the result is
    // 1440 / 1080, about 1.33.
    if (H - bottom - top > 0)
        aspect = pixelAspect * (W - left - right) / (H - bottom - top);
    return aspect;
}

void QVImageElementInspectorController::channelChanged(QVChannelBase* channel, const CMTime& time,
                                                       std::uint32_t qualifiers)
{
    QVAutoObjectTabController::channelChanged(channel, time, qualifiers);
    QVImageElement* element = _pImageElement;
    if (!element || !channel)
        return;
    const std::uint32_t id = channel->getID();
    // IDs are compared just for direct children of the object folder, because a channel in another
    // folder may carry the same number; the tests by address further down don't need this.
    const bool own = channel->getParent() == &element->getObjectFolder();
    if (own && id >= QVImageElement::kDropTypeCompositionID && id < QVImageElement::kDropTypeCompositionID + 8) {
        const int value = element->getDropZoneTypeValueForTypeChannel(id);
        bool confirm = false;
        if (!element->canConvertDropZoneToDropZoneTypeValue(value, confirm))
            return; // the enumeration keeps its new value; the element stays as it is
        QVScene* scene = element->getScene();
        QVDocument* document = scene ? scene->getDocument() : nullptr;
        rt::UndoManager* undo = document ? document->getUndoManager() : nullptr;
        // The conversion's own changes must not register undo steps beside the single
        // QVDropZoneTypeUndo added below. Registration is turned back on before that step is
        // added.
        if (undo)
            undo->disableUndoRegistration();
        QVDropZoneTypeUndoParams record;
        element->convertDropZoneToDropZoneTypeValue(value, true, record);
        if (undo)
            undo->enableUndoRegistration();
        // Without a document the element is still converted, just with no undo step.
        if (document)
            document->addToUndo(new QVDropZoneTypeUndo(scene, record),
                                QVLocalizedString(KWString("Undo Change Drop Zone Type")));
    } else if (own && id == QVImageElement::kPassthroughPlaceholderID) {
        element->resetIsPassthroughPlaceholder();
    } else if (channel == &element->getDropFitModeChannel()) {
        element->resetFitMode();
    } else if (channel == &element->getDropUseDisplayAspectChannel()) {
        QVScene* scene = element->getScene();
        element->resetFitModeToSceneDims(displayAspectForElement(*element),
                                         scene ? scene->getTargetDisplayAspectRatio() : 1.0);
    } else if (channel == &element->getDropMediaTypeChannel()) {
        element->updateDropZoneMediaType();
    }
}

void QVImageElementInspectorController::notify(std::uint32_t flags)
{
    QVAutoObjectTabController::notify(flags);
    if ((flags & 0x800000) && _pImageElement)
        _pImageElement->showHideDropZoneChannels(false);
}

// --- Camera ----------------------------------------------------------------------------------

bool QVCameraInspectorController::buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes,
                                                        YNBuildContext* context)
{
    if (nodes.empty())
        return false;
    std::vector<QVCamera*> cameras;
    for (QVSceneNode* node : nodes) {
        auto* camera = dynamic_cast<QVCamera*>(node);
        // One node of another type refuses the whole build before any channel flag or view has
        // been touched.
        if (!camera)
            return false;
        cameras.push_back(camera);
    }
    QVCamera* first = cameras.front();
    // Must be read before hideForNow sets the very flag this tests; afterwards the answer would be
    // true in any case.
    const bool hiddenAtFirst = hiddenFromInspector(&first->getDOFFolder());
    std::vector<QVChannelFolder*> hiddenHere;
    auto hideForNow = [&](QVCamera* camera) {
        camera->getDOFFolder().setFlag(kQVChannelFlagHiddenForNow, true);
        hiddenHere.push_back(&camera->getDOFFolder());
    };
    auto showAgain = [&] {
        for (QVChannelFolder* folder : hiddenHere)
            folder->setFlag(kQVChannelFlagHiddenForNow, false);
        hiddenHere.clear();
    };
    // Hides the depth-of-field folder while the brick is built, since it gets a row of its own
    // below the brick.
    if (!hiddenAtFirst)
        hideForNow(first);

    QVChannelFolder& object = first->getObjectFolder();
    auto group = makeGroup(&object, context);
    group->augmentUIWithFolder(&object, context);
    // The kit gives a channel hidden for the moment a hidden row; the brick
    // leaves the depth-of-field folder out altogether.
    if (QVViewController* row = group->getControllerForChan(&first->getDOFFolder()); row && row->parentController())
        row->parentController()->removeController(row);
    auto brickOwned = makeBrick(&object, "Inspector Camera Brick", std::move(group), context);
    QVFolderGroupController* brick = brickOwned.get();
    addController(std::move(brickOwned), true);
    for (std::size_t i = 1; i < cameras.size(); ++i) {
        if (!hiddenAtFirst)
            hideForNow(cameras[i]);
        if (!brick->addAssociatedChannel(&cameras[i]->getObjectFolder())) {
            // Each way out after hiding must undo it, or the flag would stay on the cameras'
            // folders after the build.
            showAgain();
            return false;
        }
    }
    if (hiddenAtFirst)
        return true;
    // Has to precede the next line, so that the row is made for a folder that is no longer hidden
    // for now.
    showAgain();
    augmentUIWithChan(&first->getDOFFolder(), context);
    QVViewController* dof = getControllerForChan(&first->getDOFFolder());
    // A missing row matters just with several cameras: with one, the loop does not run and the
    // build succeeds; with two, a null dof gives false.
    for (std::size_t i = 1; i < cameras.size(); ++i)
        if (!dof || !dof->addAssociatedChannel(&cameras[i]->getDOFFolder()))
            return false;
    return true;
}

// --- Audio track -------------------------------------------------------------------------------

bool QVAudioTrackInspectorController::buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes,
                                                            YNBuildContext* context)
{
    if (nodes.empty())
        return false;
    // No cast checks the type of the nodes here, so any node's object folder is taken; the first
    // supplies the rows.
    QVChannelFolder& object = nodes.front()->getObjectFolder();
    auto group = makeGroup(&object, context);
    group->augmentUIWithFolder(&object, context);
    auto brickOwned = makeBrick(&object, "Inspector Audio Track Brick", std::move(group), context);
    QVFolderGroupController* brick = brickOwned.get();
    addController(std::move(brickOwned), true);
    // The tab's rows edit every track: the brick holds them all, so the
    // further tracks' folders are associated with it.
    for (std::size_t i = 1; i < nodes.size(); ++i)
        if (!brick->addAssociatedChannel(&nodes[i]->getObjectFolder()))
            return false;
    return true;
}
