/*
 * Gives the link behaviour factory its texts and emits the behaviour factory template for
 * QVLinkBehavior in this one place.
 */
#include <Talvex/Application/Factories/QVLinkBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>

namespace {

// Designated initialisers must keep the member order of QVCoreFactoryTexts; members not named here
// take their defaults.
const QVCoreFactoryTexts kLinkBehaviorTexts{
    .descriptionKey = "Link Behavior",
    .longDescriptionKey = "Link Behavior Desc",
    .categoryKey = "Parameter Behavior Category",
    .englishCategory = "Parameter",
};

} // namespace

template class QVBehaviorFactoryT<QVLinkBehavior, QVChannelBehaviorFactory>;

QVLinkBehavior_Factory* QVLinkBehavior_Factory::_instance = nullptr;

// The fourth argument stops here: the base receives only texts, identifiers and flags.
QVLinkBehavior_Factory::QVLinkBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& /*appliesTo*/)
    : QVBehaviorFactoryT(kLinkBehaviorTexts, classID, parentID, flags)
{
}

QVLinkBehavior_Factory::~QVLinkBehavior_Factory() = default;
