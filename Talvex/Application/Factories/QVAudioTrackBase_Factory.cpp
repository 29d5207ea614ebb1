/*
 * Binds the scene-node factory template to QVAudioTrackBase; prototype handling and copying stay
 * in the template.
 */
#include <Talvex/Application/Factories/QVAudioTrackBase_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVAudioTrackBase.h>

namespace {

const QVCoreFactoryTexts kAudioTrackBaseTexts{
    .descriptionKey = "Audio Track Base Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Audio",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Audio",
    .iconID = 3,
    .objectClassName = "QVAudioTrackBase",
};

} // namespace

// Compiles the template's members against the full QVAudioTrackBase definition, so users of the
// factory header can manage with its forward declaration.
template class QVSceneNodeFactoryT<QVAudioTrackBase>;

QVAudioTrackBase_Factory* QVAudioTrackBase_Factory::_instance = nullptr;

QVAudioTrackBase_Factory::QVAudioTrackBase_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kAudioTrackBaseTexts, classID, parentID, flags)
{
}

QVAudioTrackBase_Factory::~QVAudioTrackBase_Factory() = default;
