#include <Talvex/UI/QVYtCurveSets.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVYtCurveEditorAppDelegate.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

/// Every behaviour met while the selected objects are gathered: those of a
/// selected object and those selected themselves, in scene order, each with
/// the object it drives for the set; objects that are selected or already
/// added are left out. For each one left, its channels the set accepts are
/// appended.
template <class Set>
void addObjectsAffectedByBehaviors(Set& set, QVCurveEditorAppDelegate& delegate,
                                   const std::function<QVObjectManipulator*(QVBehavior&)>& affected)
{
    auto* yt = dynamic_cast<QVYtCurveEditorAppDelegate*>(&delegate);
    QVDocument* document = yt ? yt->document() : nullptr;
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return;
    std::vector<QVObjectManipulator*> added;
    std::vector<QVSceneNode*> pending(scene->getRootNodes().rbegin(), scene->getRootNodes().rend());
    while (!pending.empty()) {
        QVSceneNode* node = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        for (QVBehavior* behavior : node->getBehaviors()) {
            if (!behavior || !(node->isSelected() || behavior->isSelected()))
                continue;
            QVObjectManipulator* target = affected(*behavior);
            if (!target || target->isSelected() || std::find(added.begin(), added.end(), target) != added.end())
                continue;
            added.push_back(target);
            for (QVChannel* channel : QVYtCurveEditorAppDelegate::animatableChannelsOf(*target))
                if (channel && set.accepts(*channel))
                    set.addChannel(channel);
        }
        std::vector<QVSceneNode*> children;
        for (QVSceneNode* child : *node)
            children.push_back(child);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

} // namespace

QVObjectManipulator* QVYtCurveSetAnimated::affectedObject(QVBehavior& behavior)
{
    if (auto* single = dynamic_cast<QVSingleChannelBehavior*>(&behavior)) {
        QVChannelBase* channel = single->getChanBase();
        return channel ? channel->getObjectManipulator() : nullptr;
    }
    return behavior.getSceneNode();
}

void QVYtCurveSetAnimated::update(QVCurveEditorAppDelegate& delegate)
{
    QVCurveSetAnimated::update(delegate);
    addObjectsAffectedByBehaviors(*this, delegate, &QVYtCurveSetAnimated::affectedObject);
}

QVObjectManipulator* QVYtCurveSetModified::affectedObject(QVBehavior& behavior) { return behavior.getSceneNode(); }

void QVYtCurveSetModified::update(QVCurveEditorAppDelegate& delegate)
{
    QVCurveSetModified::update(delegate);
    addObjectsAffectedByBehaviors(*this, delegate, &QVYtCurveSetModified::affectedObject);
}
