// What a text layer asks about the simulations and the nodes around it:
// whether anything is to be simulated, and whether other nodes depend on it.

#include <Letterloom/TXTextLayout.h>

#include <Talvex/Behaviors/QVSimulationBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <paramlink/QVFactory.h>

namespace {

bool txIsBuiltInSimulation(const QVSimulationBehavior* behavior)
{
    return behavior->getFactory() && behavior->getFactory()->getClassID() == TXTextLayout::kMotionToForcesBehaviorID;
}

} // namespace

bool TXTextLayout::anythingToSimulate(const CMTime& time) const
{
    if (getFlags() & 2u)
        return false;
    const QVChannelSceneNode* root = getRootChannel();
    if (!root)
        return false;
    if (const auto behaviors = root->getSimulationBehaviorSnapshot())
        for (const QVSimulationBehavior* behavior : *behaviors) {
            if (!behavior || behavior->affectsSelf() || !behavior->isEnabledAndUseBehaviors() ||
                !behavior->hasBegun(time, false, true) || txIsBuiltInSimulation(behavior))
                continue;
            return true;
        }
    for (const QVChannelBase* child : root->getChildren()) {
        const auto* object = dynamic_cast<const QVChannelObjectRoot*>(child);
        if (!object || !child->testFlag(0x20))
            continue;
        if (const auto behaviors = object->getSimulationBehaviorSnapshot())
            for (const QVSimulationBehavior* behavior : *behaviors)
                if (behavior && behavior->isEnabledAndUseBehaviors() && behavior->hasBegun(time, false, true))
                    return !behavior->affectsSelf();
    }
    return false;
}

bool TXTextLayout::hasDependantNodes() const
{
    QVScene* scene = getScene();
    if (!scene)
        return false;
    if (const std::set<std::uint32_t>* dependants = scene->getDependantNodes(getInstanceID()))
        if (dependants->size() > 1)
            return true;
    for (const QVSceneNode* up = getParent(); up; up = up->getParent())
        if (scene->getDependantNodes(up->getInstanceID()))
            return true;
    return false;
}
