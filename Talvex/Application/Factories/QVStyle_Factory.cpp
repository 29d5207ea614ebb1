#include <Talvex/Application/Factories/QVStyle_Factory.h>

namespace {

// No description: the abstract type has no text of its own.
const QVCoreFactoryTexts kStyleRootTexts{
    .iconName = "M_LayersList_ObjectIconColor-MissingObject",
    .iconNameBW = "M_LayersList_ObjectIconGrey-MissingObject",
    .iconID = 18,
};

} // namespace

QVStyle_Factory* QVStyle_Factory::_instance = nullptr;

QVStyle_Factory::QVStyle_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVFactory>(kStyleRootTexts, classID, parentID, flags)
{
}

QVStyle_Factory::~QVStyle_Factory() = default;
