/*
 * Makes plug-in generators directly from the caller's name, object ID, plug-in version and
 * parameter mode, while the two-argument requests yield null.
 */
#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>

#include <Talvex/Application/Factories/QVSceneNodePrototype.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

namespace {

const QVCoreFactoryTexts kFxGeneratorTexts{
    .descriptionKey = "Generator Short Desc",
};

} // namespace

template class QVSceneNodeFactoryT<QVFxGenerator>;

QVFxGenerator_Factory* QVFxGenerator_Factory::_instance = nullptr;

QVFxGenerator_Factory::QVFxGenerator_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVSceneNodeFactoryT(kFxGeneratorTexts, classID, parentID, flags)
{
}

QVFxGenerator_Factory::~QVFxGenerator_Factory() = default;

// A caller holding only the base factory type reaches this override and must be ready for null.
QVFactoryBase* QVFxGenerator_Factory::create(const KWString&, std::uint32_t) { return nullptr; }

QVSceneNode* QVFxGenerator_Factory::createNode(const KWString&, std::uint32_t) { return nullptr; }

QVFactoryBase* QVFxGenerator_Factory::create(const KWString& name, std::uint32_t objectID, int pluginVersion,
                                             bool dynamicParams)
{
    // Constructed with plain new, without the QVMakeFinished step that the plug-in filter factory
    // uses; createNode does the same, so a change here belongs there too.
    return new QVFxGenerator(this, name, objectID, pluginVersion, dynamicParams);
}

QVSceneNode* QVFxGenerator_Factory::createNode(const KWString& name, std::uint32_t objectID, int pluginVersion,
                                               bool dynamicParams)
{
    return new QVFxGenerator(this, name, objectID, pluginVersion, dynamicParams);
}
