/*
 * Binds the scene-node factory template to QVAudioTrack, with this file adding just the texts,
 * icons and instance pointer.
 */
#include <Talvex/Application/Factories/QVAudioTrack_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>

namespace {

const QVCoreFactoryTexts kAudioTrackTexts{
    .descriptionKey = "Audio Track Short Desc",
    .iconName = "M_LayersList_ObjectIconColor-Audio",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Audio",
    .iconID = 3,
    .objectClassName = "QVAudioTrack",
};

} // namespace

// Needs the QVAudioTrack header included above: an explicit instantiation compiles the template's
// non-template members, used or not.
template class QVSceneNodeFactoryT<QVAudioTrack>;

QVAudioTrack_Factory* QVAudioTrack_Factory::_instance = nullptr;

QVAudioTrack_Factory::QVAudioTrack_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kAudioTrackTexts, classID, parentID, flags)
{
}

QVAudioTrack_Factory::~QVAudioTrack_Factory() = default;
