// What a text layer asks about the simulations and the nodes around it:
// whether anything is to be simulated, the simulated glyphs' places, and
// whether other nodes depend on it.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXSimulationSystem.h>
#include <Letterloom/TXTextObject.h>

#include <Talvex/Behaviors/QVSimulationBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <kernwell/KWMatrix44Parameters.h>
#include <kernwell/KWQuat.h>
#include <paramlink/QVFactory.h>

#include <map>
#include <mutex>

namespace {

bool txIsBuiltInSimulation(const QVSimulationBehavior* behavior)
{
    return behavior->getFactory() && behavior->getFactory()->getClassID() == TXTextLayout::kMotionToForcesBehaviorID;
}

} // namespace

bool TXTextLayout::isSimulationGroup() { return true; }

QVSimulatedSystem* TXTextLayout::getSimulatedSystem() { return _simulationSystem.get(); }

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

void TXTextLayout::performLayoutWithSimulationBehaviors(const CMTime& time)
{
    if (!anythingToSimulate(time))
        return;
    // The layer's lock before the simulator's, as on every way into it.
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    // A relayout pending (text or format changed): the bodies are made
    // again for the new text, and the states of this pass, whose every step
    // starts from the new layout, are not kept for the passes after it.
    const bool relayout = isLayoutDirty();
    QVSystemSimulator* simulator = _simulationSystem->getSystemSimulator();
    if (relayout)
        simulator->invalidateCache();
    QVSimStateArrayHandle states;
    bool isNew = false;
    _simulationSystem->getState(time, &states, &isNew);
    if (relayout)
        simulator->invalidateCache();
    if (!states)
        return;

    // One state per base glyph, in glyph order; the other glyphs take none.
    std::map<std::int64_t, const TXTextObject*> bases;
    std::size_t cursor = 0;
    for (const std::shared_ptr<TXTextObject>& glyph : _textObjects) {
        if (cursor >= states->elements.size())
            break;
        if (!glyph || !glyph->isBaseCharacter())
            continue;
        const QVSimStateElement& state = states->elements[cursor++];
        glyph->setPosition(time, state.localPosition.x, state.localPosition.y, state.localPosition.z);
        double ax = 0.0, ay = 0.0, az = 0.0;
        state.orientation.getEulerAngles(&ax, &ay, &az, static_cast<RotationOrder>(4));
        glyph->simulationRotation = {ax, ay, az};
    }
    for (const std::shared_ptr<TXTextObject>& glyph : _textObjects)
        if (glyph && glyph->isBaseCharacter())
            bases.emplace(glyph->composedCharacter.location, glyph.get());
    // A mark drawn as its own glyph keeps its offset from its base glyph.
    for (const std::shared_ptr<TXTextObject>& glyph : _textObjects) {
        if (!glyph || glyph->isBaseCharacter())
            continue;
        const auto base = bases.find(glyph->composedCharacter.location);
        if (base == bases.end())
            continue;
        const KWVector3<double> at = base->second->getPosition(time);
        const KWVector3<double>& own = glyph->basePosition;
        const KWVector3<double>& from = base->second->basePosition;
        glyph->setPosition(time, at.x + (own.x - from.x), at.y + (own.y - from.y), at.z + (own.z - from.z));
    }
}
