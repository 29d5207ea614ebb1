#include <Talvex/CompositorObject/QVMaterialLayersFolder.h>

#include <Talvex/Application/Factories/QVMaterialLayersFolder_Factory.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelScope.h>
#include <paramlink/QVFactories.h>

#include <vector>

QVMaterialLayersFolder::QVMaterialLayersFolder(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelFolder(factory, name, id)
{
    saveStateAsDefault();
}

QVMaterialLayersFolder::QVMaterialLayersFolder(const QVMaterialLayersFolder& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVMaterialLayersFolder::~QVMaterialLayersFolder() = default;

QVChannelBase* QVMaterialLayersFolder::clone() const
{
    return new QVMaterialLayersFolder(*this, nullptr);
}

bool QVMaterialLayersFolder::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    std::uint32_t id = 0;
    std::uint32_t factoryNumber = 0;
    if (element.getScopeTable() == kQVChannelScope && element.getTag() == kQVChannelScopeParameter &&
        stream.getAttributeAsUInt32(element, kQVParameterID, id) && !getChildWithID(id) &&
        stream.getAttributeAsUInt32(element, kQVParameterFactoryID, factoryNumber))
        if (auto* factory = dynamic_cast<QVChannelFactory*>(QVFactories::getInstance().lookupFactory(factoryNumber))) {
            KWString name;
            stream.getAttributeAsString(element, kQVParameterName, name);
            if (QVChannelBase* layer = factory->createChannel(name, id)) {
                push_back(layer);
                layer->parse(stream, element);
                return true;
            }
        }
    return QVChannelFolder::parseElement(stream, element);
}

void QVMaterialLayersFolder::writeHeader(KWSerializerWriteStream& stream, bool flag)
{
    if (flag)
        if (QVFactory* registered = QVFactories::getInstance().findFactory(QVMaterialLayersFolder_Factory::kClassID);
            registered && getFactory() && registered != getFactory())
            getFactory()->setFileRefID(registered->fileRefID());
    QVChannelFolder::writeHeader(stream, true);
}

void QVMaterialLayersFolder::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool)
{
    QVChannelFolder::writeBody(stream, a, b, b);
}

bool QVMaterialLayersFolder::copy(const QVChannelBase* source, bool copyID)
{
    auto* other = dynamic_cast<const QVMaterialLayersFolder*>(source);
    if (!other || other == this)
        return false;
    const bool copied = QVChannelBase::copy(source, copyID);
    deleteAllDescendants();
    for (const QVChannelBase* layer : other->getChildren())
        push_back(layer->clone());
    return copied;
}

void QVMaterialLayersFolder::resetToDefault()
{
    auto* material = dynamic_cast<QVLayeredMaterial*>(getObjectManipulator());
    // Behaviours that refer into a layer let go of it before it goes.
    const std::vector<QVChannelBase*> layers(getChildren());
    for (QVChannelBase* layer : layers)
        if (auto* shading = dynamic_cast<QVMaterialLayerBase*>(layer))
            shading->removeThisFromBehaviors();
    willBeModified(1);
    deleteAllDescendants();
    setFlags(getSavedFlags());
    if (material && &material->getLayersFolder() == this)
        material->addDefaultLayer();
}

std::int32_t QVMaterialLayersFolder::indexOfDescendant(const QVChannelBase* child) const
{
    const auto& children = getChildren();
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i] == child)
            return static_cast<std::int32_t>(i);
    return -1;
}
