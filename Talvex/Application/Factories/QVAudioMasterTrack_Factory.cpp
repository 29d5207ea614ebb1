/*
 * Binds the scene-node factory template to QVAudioMasterTrack and gives it its description, icons
 * and class name.
 */
#include <Talvex/Application/Factories/QVAudioMasterTrack_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>

namespace {

// Icon names and number equal those of the audio track and audio track base factories, so only the
// description and class name tell the three apart.
const QVCoreFactoryTexts kAudioMasterTrackTexts{
    .descriptionKey = "Audio Master Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Audio",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Audio",
    .iconID = 3,
    .objectClassName = "QVAudioMasterTrack",
};

} // namespace

template class QVSceneNodeFactoryT<QVAudioMasterTrack>;

QVAudioMasterTrack_Factory* QVAudioMasterTrack_Factory::_instance = nullptr;

QVAudioMasterTrack_Factory::QVAudioMasterTrack_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kAudioMasterTrackTexts, classID, parentID, flags)
{
}

QVAudioMasterTrack_Factory::~QVAudioMasterTrack_Factory() = default;
