/*
 * Binds the shared scene-node factory template to QVAudioLayer, adding only a description key and
 * a class name.
 */
#include <Talvex/Application/Factories/QVAudioLayer_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>

namespace {

// No icon by number: iconID keeps its default, kNoIconID.
const QVCoreFactoryTexts kAudioLayerTexts{
    .descriptionKey = "Audio Layer Short Desc",
    .objectClassName = "QVAudioLayer",
};

} // namespace

// Instantiated here because the template's members need the complete QVAudioLayer, which the
// factory header only forward-declares.
template class QVSceneNodeFactoryT<QVAudioLayer>;

QVAudioLayer_Factory* QVAudioLayer_Factory::_instance = nullptr;

QVAudioLayer_Factory::QVAudioLayer_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kAudioLayerTexts, classID, parentID, flags)
{
}

QVAudioLayer_Factory::~QVAudioLayer_Factory() = default;
