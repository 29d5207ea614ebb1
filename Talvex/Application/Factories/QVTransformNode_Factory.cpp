/*
 * Supplies the icon entries and the initially null singleton pointer of a factory with no creating
 * code of its own; the constructor just passes its identifiers and flags on to QVCoreFactory.
 */
#include <Talvex/Application/Factories/QVTransformNode_Factory.h>


namespace {

const QVCoreFactoryTexts kTransformNodeTexts{
    .iconName = "M_LayersList_ObjectIconColor-MissingObject",
    .iconNameBW = "M_LayersList_ObjectIconGrey-MissingObject",
    .iconID = 18,
};

} // namespace

QVTransformNode_Factory* QVTransformNode_Factory::_instance = nullptr;

QVTransformNode_Factory::QVTransformNode_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVFactory>(kTransformNodeTexts, classID, parentID, flags)
{
}

QVTransformNode_Factory::~QVTransformNode_Factory() = default;
