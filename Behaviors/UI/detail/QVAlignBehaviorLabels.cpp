/*
 * Keeps the alignment labels in step with the objects they name. followNotification asks changeOf
 * what was modified, then either passes the source's name to the pane's LabelSetter or clears an
 * alignment's untouched mark. Separately, setCustomAlignmentLabel finds a channel's label below a
 * root and writes the combined text. No state is kept here; names are read from the behaviour at
 * each call.
 */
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
    // For example, Source Alignment and Box give: Source Alignment "Box".
    return KWString::fromUTF8(channelName.toUTF8() + " \"" + objectName.toUTF8() + "\"");
}

namespace {

QVChanLabelController* alignlabelsFindLabel(QVViewController* c, const QVChannelBase* channel)
{
    if (!c)
        return nullptr;
    // This label is returned without comparing its channel, so the search has to start at the
    // channel's own controller, as labelControllerOf does. A labelled row that has no label
    // controller falls through to the tests below.
    if (auto* labelled = dynamic_cast<QVLabeledParamController*>(c))
        if (labelled->labelController())
            return labelled->labelController();
    if (auto* label = dynamic_cast<QVChanLabelController*>(c); label && label->channel() == channel)
        return label;
    // Searches depth first; the first match in controller order wins.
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
    // A label is found only for a non-null channel, so getName() can be called. The text starts
    // from the channel's name each time, so a new object name replaces the old one instead of
    // being added to it.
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
    // One change is reported per pass. If the Source and an alignment were both modified, the
    // answer is source, and followNotification leaves that alignment's untouched mark alone.
    if (manager.wasChannelModified(&behavior.getSourceChannel()))
        return Change::source;
    if (manager.wasChannelModified(&behavior.getTargetAlignmentChannel()))
        return Change::targetAlignment;
    if (manager.wasChannelModified(&behavior.getSourceAlignmentChannel()))
        return Change::sourceAlignment;
    return Change::none;
}

void updateTargetLabel(QVAlignToBehavior* behavior, const LabelSetter& set)
{
    if (!behavior)
        return;
    // The setter is not called without a target, whereas updateSourceLabel calls it with an empty
    // name to drop the old one.
    if (QVTransformNode* target = behavior->getTargetObject())
        set(target->getName(), &behavior->getTargetAlignmentChannel());
}

void updateSourceLabel(QVAlignToBehavior* behavior, const LabelSetter& set)
{
    if (!behavior)
        return;
    QVTransformNode* source = behavior->getSourceObject();
    set(source ? source->getName() : KWString(), &behavior->getSourceAlignmentChannel());
}

void followNotification(QVAlignToBehavior* behavior, const LabelSetter& set)
{
    QVNotificationManager* manager = behavior ? notificationManagerOf(*behavior) : nullptr;
    if (!manager)
        return;
    // A new source refreshes only the source label; no case here updates the target label.
    switch (changeOf(*manager, *behavior)) {
    case Change::source: updateSourceLabel(behavior, set); break;
    case Change::targetAlignment: behavior->setTargetAlignmentUntouched(false); break;
    case Change::sourceAlignment: behavior->setSourceAlignmentUntouched(false); break;
    case Change::none: break;
    }
}

} // namespace qvalignlabels
