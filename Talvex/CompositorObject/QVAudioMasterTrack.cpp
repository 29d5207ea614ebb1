#include <Talvex/CompositorObject/QVAudioMasterTrack.h>

QVAudioMasterTrack::QVAudioMasterTrack(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVAudioTrackBase(factory, name, objectID)
{
}

QVAudioMasterTrack::QVAudioMasterTrack(QVAudioMasterTrack& source, std::uint32_t copyFlags)
    : QVAudioTrackBase(source, copyFlags)
{
}

QVAudioMasterTrack::~QVAudioMasterTrack() = default;
