/*
 * Ties QVSolid to the shared scene-node factory template and supplies its texts.
 */
#include <Talvex/Application/Factories/QVSolid_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVSolid.h>

namespace {

// The description is shown as it is, in every language.
const QVCoreFactoryTexts kSolidTexts{
    .descriptionKey = "Solid Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Generator",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Generator",
    .iconID = 17,
    .libraryIconName = "M_Library_Generator_Icon",
    .localizedDescription = false,
    .objectClassName = "QVSolid",
};

} // namespace

// The emitted create tests at compile time for a QVSolid constructor taking a factory, a name and
// an ID; if that signature changes, this can still compile, but create then returns null.
template class QVSceneNodeFactoryT<QVSolid>;

QVSolid_Factory* QVSolid_Factory::_instance = nullptr;

QVSolid_Factory::QVSolid_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kSolidTexts, classID, parentID, flags)
{
}

QVSolid_Factory::~QVSolid_Factory() = default;
