#include <Talvex/Application/Factories/QVEffect_Factory.h>

namespace {

// No description: the abstract type has no text of its own.
const QVCoreFactoryTexts kEffectRootTexts{
    .iconName = "M_LayersList_ObjectIconColor-Filter",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Filter",
    .iconID = 13,
    .libraryIconName = "M_Library_Filter_Icon",
};

} // namespace

QVEffect_Factory* QVEffect_Factory::_instance = nullptr;

QVEffect_Factory::QVEffect_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVFactory>(kEffectRootTexts, classID, parentID, flags)
{
}

QVEffect_Factory::~QVEffect_Factory() = default;
