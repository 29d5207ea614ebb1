#include <Talvex/CompositorObject/QVFootage.h>

QVFootage::QVFootage(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
}

QVFootage::QVFootage(QVFootage& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags)
{
}

QVFootage::~QVFootage() = default;

std::int32_t QVFootage::getLayers() const { return 1; }

std::int32_t QVFootage::getAudioTracks() const { return 1; }
