/*
 * Adds to the animated and the modified curve set a folder for the object that a behaviour acts
 * on. A root passed to addObjectsAffectedByBehavior is resolved to its behaviour, the class's own
 * affectedObject picks the target, and one shared helper builds the folder and offers it to the
 * set passed in. The two classes differ only in how they pick that target.
 */
#include <Talvex/UI/QVYtCurveSets.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <splinery/QVCurveEditorFolderItem.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <memory>

namespace {

/// A folder of the target's channels joins the set unless the target is
/// selected (its channels are there already) or adds nothing new.
void addDrivenObjectFolder(QVObjectManipulator* target, QVCurveSet& set, QVCurveEditorAppDelegate* delegate,
                           unsigned numberOfSamples)
{
    // A target without a root channel has nothing to make a folder of, so it is passed over like a
    // null one.
    if (!target || target->isSelected() || !target->getRootChannel())
        return;
    auto item = std::make_shared<QVCurveEditorFolderItem>(target->getRootChannel(), static_cast<double>(numberOfSamples),
                                                          delegate, set.ignoreHiddenChannels());
    // The set judges a finished item, so the folder is built first; a refused one is freed when
    // the shared pointer goes out of scope.
    if (set.validateCurveSet(*item))
        set.addRootItem(item);
}

QVBehavior* behaviorOfRoot(QVChannelObjectRootBase* root)
{
    return root ? dynamic_cast<QVBehavior*>(root->getObjectManipulator()) : nullptr;
}

} // namespace

QVObjectManipulator* QVYtCurveSetAnimated::affectedObject(QVBehavior& behavior)
{
    // This case has to be tested first: a single-channel behaviour may drive a channel of an
    // object other than the node it sits on. One without a channel yields null, and no folder is
    // added.
    if (auto* single = dynamic_cast<QVSingleChannelBehavior*>(&behavior)) {
        QVChannelBase* channel = single->getChanBase();
        return channel ? channel->getObjectManipulator() : nullptr;
    }
    return behavior.getSceneNode();
}

void QVYtCurveSetAnimated::addObjectsAffectedByBehavior(QVChannelObjectRootBase* root, QVCurveSet& set,
                                                        unsigned numberOfSamples)
{
    if (QVBehavior* behavior = behaviorOfRoot(root))
        addDrivenObjectFolder(affectedObject(*behavior), set, _pAppDelegate, numberOfSamples);
}

QVObjectManipulator* QVYtCurveSetModified::affectedObject(QVBehavior& behavior) { return behavior.getSceneNode(); }

void QVYtCurveSetModified::addObjectsAffectedByBehavior(QVChannelObjectRootBase* root, QVCurveSet& set,
                                                        unsigned numberOfSamples)
{
    if (QVBehavior* behavior = behaviorOfRoot(root))
        addDrivenObjectFolder(affectedObject(*behavior), set, _pAppDelegate, numberOfSamples);
}
