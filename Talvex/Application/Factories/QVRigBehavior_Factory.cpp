/*
 * Supplies the rig behaviour factory's display texts, its template code and its constructor, which
 * hands the texts and class identity to QVBehaviorFactoryT.
 */
#include <Talvex/Application/Factories/QVRigBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVRigBehavior.h>

namespace {

const QVCoreFactoryTexts kRigBehaviorTexts{
    .descriptionKey = "Rig Behavior Name",
    .longDescriptionKey = "Rig Behavior Desc",
    .categoryKey = "Parameter Behavior Category",
    .englishCategory = "Parameter",
};

} // namespace

template class QVBehaviorFactoryT<QVRigBehavior, QVChannelBehaviorFactory>;

QVRigBehavior_Factory* QVRigBehavior_Factory::_instance = nullptr;

// The fourth argument stops here: the base is called without an applies-to identifier, so a value
// passed by the caller has no effect.
QVRigBehavior_Factory::QVRigBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& /*appliesTo*/)
    : QVBehaviorFactoryT(kRigBehaviorTexts, classID, parentID, flags)
{
}

QVRigBehavior_Factory::~QVRigBehavior_Factory() = default;
