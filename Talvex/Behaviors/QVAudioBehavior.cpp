#include <Talvex/Behaviors/QVAudioBehavior.h>

QVAudioBehavior::QVAudioBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSingleChannelBehavior(factory, name, objectID)
{
}

QVAudioBehavior::QVAudioBehavior(const QVAudioBehavior& source, std::uint32_t copyFlags)
    : QVSingleChannelBehavior(source, copyFlags)
{
}

QVAudioBehavior::~QVAudioBehavior() = default;
