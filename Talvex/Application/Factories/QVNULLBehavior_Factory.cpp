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

QVNULLBehavior_Factory* QVNULLBehavior_Factory::_instance = nullptr;

QVNULLBehavior_Factory::QVNULLBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVCoreBehaviorFactory<QVBehaviorFactory>(kNULLBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVNULLBehavior_Factory::~QVNULLBehavior_Factory() = default;

QVBehavior* QVNULLBehavior_Factory::createBehavior(const KWString& name, std::uint32_t objectID)
{
    return QVMakeFinished<QVNULLBehavior>(this, name, objectID);
}

QVBehavior* QVNULLBehavior_Factory::createBehaviorCopy(QVBehavior* source, std::uint32_t copyFlags)
{
    return QVCopyObject<QVNULLBehavior>(source, copyFlags);
}
