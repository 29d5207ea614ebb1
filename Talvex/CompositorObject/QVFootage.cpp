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
