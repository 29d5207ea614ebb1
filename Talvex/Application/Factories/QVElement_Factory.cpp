/*
 * Supplies the icon names and number of the abstract element type and passes them to the shared
 * factory base with the caller's identifiers and flags.
 */
#include <Talvex/Application/Factories/QVElement_Factory.h>


namespace {

// No descriptionKey is named, so that field keeps its default.
const QVCoreFactoryTexts kElementTexts{
    .iconName = "M_LayersList_ObjectIconColor-MissingObject",
    .iconNameBW = "M_LayersList_ObjectIconGrey-MissingObject",
    .iconID = 18,
};

} // namespace

QVElement_Factory* QVElement_Factory::_instance = nullptr;

QVElement_Factory::QVElement_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVFactory>(kElementTexts, classID, parentID, flags)
{
}

QVElement_Factory::~QVElement_Factory() = default;
