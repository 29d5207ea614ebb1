/*
 * Builds the rows of an image well and of an object's root folder. The well's folder looks at the
 * object behind its picture row, works out whether that object is footage of several frames, and
 * shows or hides the two frame rows to match. This runs once at construction and again after each
 * notification, and the group is restacked when a row's visibility really changed. A separate
 * maker picks the well's row from the context: a moveable picture in a HUD, a plain folder
 * elsewhere.
 */
#include <Talvex/UI/QVChannelImageWithOptionsBaseController.h>

#include <Talvex/Channels/QVChanObjectManipRef.h>
#include <Talvex/Channels/QVChannelImageWithOptions.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/UI/QVChanSceneNodeRefController.h>

#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelObjectRootBase.h>

#include <ui/View.h>

QVChannelImageWithOptionsBaseController::QVChannelImageWithOptionsBaseController(QVChannelBase* channel,
                                                                                 YNBuildContext* context)
    : QVChanFolderController(channel, context)
{
    // Sets the frame rows right from the start, without waiting for a first notify; with no
    // picture row it does nothing.
    showHideFrameControllers();
}

bool QVChannelImageWithOptionsBaseController::isKindOfClass(const std::string& name) const
{
    return name == "QVChannelImageWithOptionsBaseController" || QVChanFolderController::isKindOfClass(name);
}

QVViewController* QVChannelImageWithOptionsBaseController::containingGroup() const
{
    return controllers().size() >= 2 ? controllers()[1].get() : nullptr;
}

QVViewController* QVChannelImageWithOptionsBaseController::groupRow(std::size_t index) const
{
    // A missing group and a group that is too short both give null, so callers test one pointer.
    QVViewController* group = containingGroup();
    if (!group || group->controllers().size() <= index)
        return nullptr;
    return group->controllers()[index].get();
}

QVViewController* QVChannelImageWithOptionsBaseController::imageController() const { return groupRow(0); }
QVViewController* QVChannelImageWithOptionsBaseController::frameController() const { return groupRow(1); }
QVViewController* QVChannelImageWithOptionsBaseController::holdFrameController() const { return groupRow(2); }

bool ShowFrameControllersForObjectManipRef(QVChanObjectManipRef* reference)
{
    if (!reference)
        return false;
    QVObjectManipulator* object = reference->getObject();
    if (!object)
        return false;
    // Footage is taken directly, an image element through its footage. One frame gives false and
    // two give true; an element without footage gives false.
    QVFootage* footage = dynamic_cast<QVFootage*>(object);
    if (!footage)
        if (auto* element = dynamic_cast<QVImageElement*>(object))
            footage = element->getFootage();
    return footage && footage->getFrames() > 1;
}

void QVChannelImageWithOptionsBaseController::showHideFrameControllers()
{
    QVViewController* image = imageController();
    if (!image)
        return;
    // A channel that is no object reference casts to null, which counts as no frames, so the rows
    // are hidden.
    const bool hide = !ShowFrameControllersForObjectManipRef(dynamic_cast<QVChanObjectManipRef*>(image->channel()));
    bool changed = false;
    // A row already in the wanted state is left alone, so repeated notifications cause no
    // restacking.
    for (QVViewController* row : {frameController(), holdFrameController()})
        if (row && row->view() && row->view()->isHidden() != hide) {
            row->view()->setHidden(hide);
            changed = true;
        }
    // Restacked once after both rows are set, so the group closes or opens the gap in a single
    // pass.
    if (changed)
        if (auto* group = dynamic_cast<QVViewControllerGroup*>(containingGroup()))
            group->restack();
}

void QVChannelImageWithOptionsBaseController::notify(std::uint32_t flags)
{
    // The base handles the flags first, then visibility is worked out afresh whatever the flags
    // say.
    QVChanFolderController::notify(flags);
    showHideFrameControllers();
}

std::unique_ptr<QVViewController> QVChanImageWithOptionsCtlr::make(QVChannelBase* channel, YNBuildContext* context)
{
    if (!channel)
        return nullptr;
    if (context && context->isHUD())
        if (auto* well = dynamic_cast<QVChannelImageWithOptions*>(channel))
            return std::make_unique<QVChannelMoveableImageController>(&well->getImage(), context);
    return std::make_unique<QVChanFolderController>(channel, context);
}

QVChanObjectRootController::QVChanObjectRootController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanFolderController(channel, context)
{
}

bool QVChanObjectRootController::isKindOfClass(const std::string& name) const
{
    return name == "QVChanObjectRootController" || QVChanFolderController::isKindOfClass(name);
}

QVObjectManipulator* QVChanObjectRootController::objectManipulator() const
{
    auto* root = dynamic_cast<QVChannelObjectRootBase*>(associatedChannel());
    return root ? root->getManipulator() : nullptr;
}
