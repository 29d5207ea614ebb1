#include <Behaviors/UI/detail/QVAlignBehaviorLabels.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVAlignToBehavior.h>
#include <Talvex/Channels/QVChanTransformNodeRef.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewController.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelEnum.h>

namespace qvalignlabels {

KWString labelText(const KWString& channelName, const KWString& objectName)
{
    if (objectName.empty())
        return channelName;
    return KWString::fromUTF8(channelName.toUTF8() + " \"" + objectName.toUTF8() + "\"");
}

namespace {

QVChanLabelController* alignlabelsFindLabel(QVViewController* c, const QVChannelBase* channel)
{
    if (!c)
        return nullptr;
    if (auto* labelled = dynamic_cast<QVLabeledParamController*>(c))
        if (labelled->labelController())
            return labelled->labelController();
    if (auto* label = dynamic_cast<QVChanLabelController*>(c); label && label->channel() == channel)
        return label;
    for (const auto& k : c->controllers())
        if (QVChanLabelController* found = alignlabelsFindLabel(k.get(), channel))
            return found;
    return nullptr;
}

} // namespace

QVChanLabelController* labelControllerOf(QVViewController& root, const QVChannelBase* channel)
{
    return channel ? alignlabelsFindLabel(root.getControllerForChan(channel), channel) : nullptr;
}

QVChanLabelController* setCustomAlignmentLabel(QVViewController& root, const KWString& name,
                                               QVChannelBase* channel)
{
    QVChanLabelController* label = labelControllerOf(root, channel);
    if (label)
        label->setCustomLabelString(labelText(channel->getName(), name));
    return label;
}

QVNotificationManager* notificationManagerOf(QVAlignToBehavior& behavior)
{
    auto* scene = dynamic_cast<QVScene*>(behavior.getScene());
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    return document ? document->getNotificationManager() : nullptr;
}

Change changeOf(QVNotificationManager& manager, QVAlignToBehavior& behavior)
{
    if (manager.wasChannelModified(&behavior.getSourceChannel()))
        return Change::source;
    if (manager.wasChannelModified(&behavior.getTargetAlignmentChannel()))
        return Change::targetAlignment;
    if (manager.wasChannelModified(&behavior.getSourceAlignmentChannel()))
        return Change::sourceAlignment;
    return Change::none;
}

} // namespace qvalignlabels
