/*
 * Gives the generic behaviour factory its texts and type for the null behaviour, which is
 * registered like any other.
 */
#include <Talvex/Application/Factories/QVNULLBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVNULLBehavior.h>

namespace {

const QVCoreFactoryTexts kNULLBehaviorTexts{
    .descriptionKey = "NULL",
    .longDescriptionKey = "NULL Desc",
    .categoryKey = "Nothing",
    .englishCategory = "Nothing",
};

} // namespace

// With the default template arguments this is the variant that runs finishInitializing, the same
// one the header derives from.
template class QVBehaviorFactoryT<QVNULLBehavior>;

QVNULLBehavior_Factory* QVNULLBehavior_Factory::_instance = nullptr;

QVNULLBehavior_Factory::QVNULLBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactoryT(kNULLBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVNULLBehavior_Factory::~QVNULLBehavior_Factory() = default;
