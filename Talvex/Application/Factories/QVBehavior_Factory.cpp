/*
 * Defines the root behavior factory, which passes icons but no description to QVCoreFactory.
 */
#include <Talvex/Application/Factories/QVBehavior_Factory.h>

namespace {

// No description: the abstract type has no text of its own.
const QVCoreFactoryTexts kBehaviorRootTexts{
    .iconName = "M_LayersList_ObjectIconColor-Behavior",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Behavior",
    .iconID = 10,
    .libraryIconName = "M_Library_Behavior_Icon",
};

} // namespace

QVBehavior_Factory* QVBehavior_Factory::_instance = nullptr;

// The base is QVCoreFactory over plain QVFactory, with no product type, so no behavior header or
// explicit template instantiation is needed.
QVBehavior_Factory::QVBehavior_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVFactory>(kBehaviorRootTexts, classID, parentID, flags)
{
}

QVBehavior_Factory::~QVBehavior_Factory() = default;
