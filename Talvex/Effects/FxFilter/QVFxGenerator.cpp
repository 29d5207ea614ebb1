#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

#include <Talvex/Application/Factories/QVCIPluginGenerator_Factory.h>
#include <Talvex/Application/Factories/QVCrystineReplacementGenerator_Factory.h>
#include <Talvex/CompositorObject/QVCrystineReplacementGenerator.h>
#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>

namespace {

enum : std::uint32_t {
    kFgPluginName = 118,
    kFgVersion = 116,
    kFgPluginUUID = 7,
    kFgPluginVersion = 8,
    kFgPluginDynamicParams = 9,
};

} // namespace

QVFxGenerator::QVFxGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID, int pluginVersion,
                             bool dynamicParams)
    : QVImageGenerator(factory, name, objectID),
      QVExtendaSharedBase(name, &getGeneratorFolder(), pluginVersion, dynamicParams)
{
    if (!dynamicParams)
        getParameterHandler().addFlipCheckbox();
}

QVFxGenerator::QVFxGenerator(const QVFxGenerator& source, std::uint32_t copyFlags)
    : QVImageGenerator(source, copyFlags), QVExtendaSharedBase(source, &getGeneratorFolder())
{
    // The image generator's copy keeps its own three channels only: the
    // plug-in's and the host's follow them as copies of the source's.
    QVChannelFolder& folder = getGeneratorFolder();
    const QVChannelFolder& from = const_cast<QVFxGenerator&>(source).getGeneratorFolder();
    for (const QVChannelBase* child : from.getChildren()) {
        const std::uint32_t id = child->getID();
        if (id == kWidthID || id == kHeightID || id == kPixelAspectRatioID)
            continue;
        folder.push_back(child->clone());
    }
    getParameterHandler().rebind(&folder);
}

QVFxGenerator::~QVFxGenerator() = default;

bool QVFxGenerator::saveInternalName() { return true; }

bool QVFxGenerator::isPluginMissing(KWString* name) { return isExtendaPluginMissing(name); }

void QVFxGenerator::writeHeader(KWSerializerWriteStream& stream, bool flag)
{
    QVImageGenerator::writeHeader(stream, flag);
    // A generator used as a mask is written as a mask, which names no plug-in.
    if (testNodeFlag(kQVSceneNodeIsMask))
        return;
    stream.pushScope(QVSceneNodeWriteScope);
    stream.writeAttribute(kFgPluginUUID, getPluginUUID());
    stream.writeAttribute(kFgPluginVersion, std::int32_t(getPluginVersionAtCreation()));
    stream.writeAttribute(kFgPluginDynamicParams, getUsesDynamicParams());
    stream.popScope();
}

QVSceneNode* QVFxGenerator::createNodeForElement(QVSceneNodeFactory& factory, KWSerializerReadStream& stream,
                                                 const KWStreamElement& element, const KWString& name,
                                                 std::uint32_t objectID)
{
    const bool replacement = dynamic_cast<QVCrystineReplacementGenerator_Factory*>(&factory) != nullptr;
    auto* plugInGenerators = dynamic_cast<QVFxGenerator_Factory*>(&factory);
    auto* systemGenerators = dynamic_cast<QVCIPluginGenerator_Factory*>(&factory);
    if (!replacement && !plugInGenerators && !systemGenerators)
        return factory.createNode(name, objectID);

    // The scene's own scope does not name the plug-in attributes.
    stream.pushScope(QVSceneNodeWriteScope);
    KWString pluginName;
    KWString pluginUUID;
    double version = 0.0;
    std::int32_t pluginVersion = 0;
    bool dynamicParams = false;
    if (!stream.getAttributeAsString(element, kFgPluginName, pluginName))
        pluginName = name;
    stream.getAttributeAsString(element, kFgPluginUUID, pluginUUID);
    stream.getAttributeAsDouble(element, kFgVersion, version);
    stream.getAttributeAsInt32(element, kFgPluginVersion, pluginVersion);
    stream.getAttributeAsBool(element, kFgPluginDynamicParams, dynamicParams);
    stream.popScope();
    const KWString& identifier = pluginUUID.empty() ? pluginName : pluginUUID;

    QVSceneNode* node = nullptr;
    if (replacement) {
        auto& replacements = static_cast<QVCrystineReplacementGenerator_Factory&>(factory);
        node = version < 1.0 ? replacements.createOldNode(pluginName, objectID)
                             : replacements.createNode(identifier, objectID);
    } else if (systemGenerators) {
        node = systemGenerators->createNode(identifier, objectID, pluginVersion, dynamicParams);
    } else {
        node = plugInGenerators->createNode(identifier, objectID, pluginVersion, dynamicParams);
    }
    // Made under its plug-in's name, the node takes the one it was saved with.
    if (node)
        node->setName(name, false);
    return node;
}
