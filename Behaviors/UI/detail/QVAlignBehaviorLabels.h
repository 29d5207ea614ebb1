#pragma once

// What the Align To behaviour's HUD and inspector page share: the labels
// of the two alignment menus extended by the names of the objects they
// refer to, and the document notifications that refresh them.

#include <Behaviors/BehaviorsExport.h>

#include <kernwell/KWString.h>

#include <functional>

class QVAlignToBehavior;
class QVChannelBase;
class QVChanLabelController;
class QVNotificationManager;
class QVViewController;

namespace qvalignlabels {

/// "name" ("Channel" when the object name is empty, else
/// "Channel \"Object\"").
BH_EXPORT KWString labelText(const KWString& channelName, const KWString& objectName);

/// The label controller of channel's row below root, or none.
BH_EXPORT QVChanLabelController* labelControllerOf(QVViewController& root, const QVChannelBase* channel);

/// Sets the label of channel's row to labelText (channel's name, name);
/// answers the label controller set, or none.
BH_EXPORT QVChanLabelController* setCustomAlignmentLabel(QVViewController& root, const KWString& name,
                                                         QVChannelBase* channel);

/// The behaviour's document's notification manager, or none.
BH_EXPORT QVNotificationManager* notificationManagerOf(QVAlignToBehavior& behavior);

/// What a notification asks of the labels and the behaviour.
enum class Change { none, source, targetAlignment, sourceAlignment };
/// The first of: the Source reference modified, the Target Alignment
/// modified, the Source Alignment modified.
BH_EXPORT Change changeOf(QVNotificationManager& manager, QVAlignToBehavior& behavior);

/// How a pane sets the label of an alignment channel's row to the name of
/// the object it refers to.
using LabelSetter = std::function<void(const KWString& name, QVChannelBase* channel)>;
/// The setter of a pane that names its own setCustomAlignmentLabelString.
template <class Pane>
LabelSetter labelSetterOf(Pane& pane)
{
    return [&pane](const KWString& name, QVChannelBase* channel) { pane.setCustomAlignmentLabelString(name, channel); };
}
/// The target's name into the Target Alignment label (left as it is while
/// the behaviour has no target); nothing without a behaviour.
BH_EXPORT void updateTargetLabel(QVAlignToBehavior* behavior, const LabelSetter& set);
/// The source's name into the Source Alignment label (the plain name once the
/// source is cleared); nothing without a behaviour.
BH_EXPORT void updateSourceLabel(QVAlignToBehavior* behavior, const LabelSetter& set);
/// Acts on a notification pass as changeOf says: the source label follows a
/// new source, an alignment the user set is no longer untouched.
BH_EXPORT void followNotification(QVAlignToBehavior* behavior, const LabelSetter& set);

} // namespace qvalignlabels
