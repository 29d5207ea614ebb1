#include <Talvex/CompositorObject/QVAudioTrackBase.h>

QVAudioTrackBase::QVAudioTrackBase(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
}

QVAudioTrackBase::QVAudioTrackBase(QVAudioTrackBase& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags)
{
}

QVAudioTrackBase::~QVAudioTrackBase() = default;
