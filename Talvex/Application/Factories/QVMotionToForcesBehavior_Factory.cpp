/*
 * Gives the generic behaviour factory the texts and type for motion-to-forces behaviours, filed
 * under Simulations.
 */
#include <Talvex/Application/Factories/QVMotionToForcesBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVMotionToForcesBehavior.h>

namespace {

// No icon fields are set, so they keep the defaults of QVCoreFactoryTexts.
const QVCoreFactoryTexts kMotionToForcesBehaviorTexts{
    .descriptionKey = "Motion To Forces Behavior",
    .longDescriptionKey = "Motion To Forces Behavior Desc",
    .categoryKey = "Simulations Behavior Category",
    .englishCategory = "Simulations",
};

} // namespace

// The arguments must match the base class named in the header; leaving out the false would
// instantiate a different class, one that runs finishInitializing.
template class QVBehaviorFactoryT<QVMotionToForcesBehavior, QVBehaviorFactory, false>;

QVMotionToForcesBehavior_Factory* QVMotionToForcesBehavior_Factory::_instance = nullptr;

QVMotionToForcesBehavior_Factory::QVMotionToForcesBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactoryT(kMotionToForcesBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVMotionToForcesBehavior_Factory::~QVMotionToForcesBehavior_Factory() = default;
