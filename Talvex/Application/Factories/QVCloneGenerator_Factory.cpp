#include <Talvex/Application/Factories/QVCloneGenerator_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVCloneGenerator.h>

namespace {

const QVCoreFactoryTexts kCloneGeneratorTexts{
    .descriptionKey = "Clone Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Generator",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Generator",
    .iconID = 17,
    .libraryIconName = "M_Library_Generator_Icon",
    .objectClassName = "QVCloneGenerator",
};

} // namespace

template class QVSceneNodeFactoryT<QVCloneGenerator>;

QVCloneGenerator_Factory* QVCloneGenerator_Factory::_instance = nullptr;

QVCloneGenerator_Factory::QVCloneGenerator_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kCloneGeneratorTexts, classID, parentID, flags)
{
}

QVCloneGenerator_Factory::~QVCloneGenerator_Factory() = default;
