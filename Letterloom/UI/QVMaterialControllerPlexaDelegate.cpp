/*
 * Drops material presets and handles folder resets for the material editors of 3D text. A drop
 * first announces the material change to the text inspector above the row, then goes to the row's
 * own material and from there to one associated material in each further text layer.
 * textLayerOfMaterialChannel tells which layer a channel belongs to and so keeps a layer from
 * being served twice.
 */
#include <Letterloom/UI/QVMaterialControllerPlexaDelegate.h>

#include <Letterloom/UI/QVAutoTextInspectorController.h>
#include <Letterloom/UI/TXMaterialControllerDelegate.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/CompositorObject/QVMaterialBase.h>

#include <paneline/QVViewController.h>

#include <paramlink/QVChannelBase.h>

#include <algorithm>
#include <vector>

QVMaterialControllerPlexaDelegate::QVMaterialControllerPlexaDelegate(QVScene* scene) : QVYtViewCtlrDelegate(scene) {}

QVMaterialControllerPlexaDelegate::~QVMaterialControllerPlexaDelegate() = default;

TXTextLayout* QVMaterialControllerPlexaDelegate::textLayerOfMaterialChannel(QVChannelBase* channel)
{
    auto* material = channel ? dynamic_cast<QVMaterialBase*>(channel->getObjectManipulator()) : nullptr;
    // The material's owner is asked first. Only when that leads to no text style is the style
    // looked up from the channel itself.
    TXTextStyle* style = material ? dynamic_cast<TXTextStyle*>(material->getOwner()) : nullptr;
    if (!style)
        style = TXStyleOfChannel(channel);
    return style ? style->getTextLayer() : nullptr;
}

void QVMaterialControllerPlexaDelegate::controllerDidResetChannelFolder(QVViewController* controller, QVChannelBase*,
                                                                        bool)
{
    if (controller)
        controller->postNotification(0x80000);
}

bool QVMaterialControllerPlexaDelegate::controllerPerformDragOperation(QVViewController* controller,
                                                                       const QVDraggingInfo& info,
                                                                       std::uint32_t location)
{
    if (!controller)
        return false;
    if (TXMaterialControllerDelegate* root = TXMaterialControllerDelegate::find(controller)) {
        root->setInhibitUpdates(true);
        root->willChangeMaterial();
    }
    // Read only after willChangeMaterial, because the text inspector splits style runs there and
    // may associate the rows with other styles.
    QVChannelBase* channel = controller->associatedChannel();
    if (!channel)
        return false;
    // With associated materials in layers A, A and B and the row's own in A, the preset is dropped
    // once on A and once on B.
    std::vector<TXTextLayout*> handled{textLayerOfMaterialChannel(channel)};
    DropOutcome outcome = dropOnChannel(info, channel, location, false);
    if (outcome != DropOutcome::succeeded || !lastDropInfo().targetObject)
        return outcome == DropOutcome::succeeded;
    // A copy: a drop may re-point the rows.
    const std::vector<QVChannelBase*> others = controller->associatedChannelList();
    for (QVChannelBase* other : others) {
        TXTextLayout* layer = textLayerOfMaterialChannel(other);
        if (std::find(handled.begin(), handled.end(), layer) != handled.end())
            continue;
        const DropOutcome next = dropOnChannel(info, other, location, true);
        // A drop that was not performed does not mark the layer as handled, so another material of
        // the same layer can still receive the preset.
        if (next == DropOutcome::notPerformed)
            continue;
        handled.push_back(layer);
        outcome = next;
        if (outcome == DropOutcome::failed)
            break;
    }
    return outcome == DropOutcome::succeeded;
}
