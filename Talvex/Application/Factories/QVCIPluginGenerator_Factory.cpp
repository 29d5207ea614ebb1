/*
 * Defines a generator factory that replaces the template's node creation with direct construction:
 * both createNode overloads and the four-argument create return a new QVCIPluginGenerator, while
 * the two-argument create yields null.
 */
#include <Talvex/Application/Factories/QVCIPluginGenerator_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/CompositorObject/QVCIPluginGenerator.h>

namespace {

const QVCoreFactoryTexts kCIPluginGeneratorTexts{
    .descriptionKey = "Generator Short Desc",
};

} // namespace

template class QVSceneNodeFactoryT<QVCIPluginGenerator>;

QVCIPluginGenerator_Factory* QVCIPluginGenerator_Factory::_instance = nullptr;

QVCIPluginGenerator_Factory::QVCIPluginGenerator_Factory(const KWUUID& classID, const KWUUID& parentID,
                                                         std::uint32_t flags)
    : QVSceneNodeFactoryT(kCIPluginGeneratorTexts, classID, parentID, flags)
{
}

QVCIPluginGenerator_Factory::~QVCIPluginGenerator_Factory() = default;

// Callers holding only the generic interface must handle this null; passing four arguments selects
// the overload that does create.
QVFactoryBase* QVCIPluginGenerator_Factory::create(const KWString&, std::uint32_t) { return nullptr; }

QVSceneNode* QVCIPluginGenerator_Factory::createNode(const KWString& name, std::uint32_t objectID)
{
    // Passing `this` ties the new node to this factory; no prototype is copied.
    return new QVCIPluginGenerator(this, name, objectID);
}

QVFactoryBase* QVCIPluginGenerator_Factory::create(const KWString& name, std::uint32_t objectID, int, bool)
{
    // Constructs directly rather than through createNode, so a change to one creating method does
    // not reach the others.
    return new QVCIPluginGenerator(this, name, objectID);
}

QVSceneNode* QVCIPluginGenerator_Factory::createNode(const KWString& name, std::uint32_t objectID, int, bool)
{
    return new QVCIPluginGenerator(this, name, objectID);
}
