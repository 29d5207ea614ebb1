#include <Talvex/CompositorObject/QVAudioTrack.h>

QVAudioTrack::QVAudioTrack(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVAudioTrackBase(factory, name, objectID)
{
}

QVAudioTrack::QVAudioTrack(QVAudioTrack& source, std::uint32_t copyFlags)
    : QVAudioTrackBase(source, copyFlags)
{
}

QVAudioTrack::~QVAudioTrack() = default;
