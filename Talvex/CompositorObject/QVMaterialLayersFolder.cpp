/*
 * Keeps a layered material's layers as child channels and replaces them as a whole when the folder
 * is loaded, copied, assigned or reset. Loading, assigning and resetting go through
 * removeAllLayers, which detaches behaviours before it deletes the layers. For saving,
 * markFactoriesForSerialization and writeHeader work as a pair: the first marks the registered
 * factory as needed, the second writes that factory's file number.
 */
#include <Talvex/CompositorObject/QVMaterialLayersFolder.h>

#include <Talvex/Application/Factories/QVMaterialLayersFolder_Factory.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactories.h>

#include <vector>

QVMaterialLayersFolder::QVMaterialLayersFolder(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelVaryingFolder(factory, name, nullptr, id, 0)
{
    // Cleared before the state is saved, so that the default state has the flag cleared too.
    resetFlag(kQVChannelFlagSubChannel);
    saveStateAsDefault();
}

QVMaterialLayersFolder::QVMaterialLayersFolder(const QVMaterialLayersFolder& other, QVChannelFolder* parent)
    : QVChannelVaryingFolder(other, parent)
{
}

QVMaterialLayersFolder::~QVMaterialLayersFolder() = default;

QVChannelBase* QVMaterialLayersFolder::clone() const
{
    return new QVMaterialLayersFolder(*this, nullptr);
}

void QVMaterialLayersFolder::writeHeader(KWSerializerWriteStream& stream, bool flag)
{
    if (flag)
        if (QVFactory* registered = QVFactories::getInstance().findFactory(QVMaterialLayersFolder_Factory::kClassID);
            registered && getFactory() && registered != getFactory())
            getFactory()->setFileRefID(registered->fileRefID());
    // The base gets true whatever `flag` is; `flag` decides only whether the file number is taken
    // over first.
    QVChannelVaryingFolder::writeHeader(stream, true);
}

void QVMaterialLayersFolder::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool)
{
    QVChannelVaryingFolder::writeBody(stream, a, b, b);
}

void QVMaterialLayersFolder::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    QVChannelVaryingFolder::markFactoriesForSerialization(stream, flag);
    if (flag)
        if (QVFactory* registered = QVFactories::getInstance().findFactory(QVMaterialLayersFolder_Factory::kClassID))
            registered->setNeedsSaving(true);
}

bool QVMaterialLayersFolder::parseBegin(KWSerializerReadStream& stream)
{
    if (!QVChannelVaryingFolder::parseBegin(stream))
        return false;
    // Reached only after the base has read the attributes; if that fails, the present layers stay.
    removeAllLayers();
    return true;
}

bool QVMaterialLayersFolder::parseEnd(KWSerializerReadStream& stream)
{
    resetFlag(kQVChannelFlagSubChannel);
    return QVChannelVaryingFolder::parseEnd(stream);
}

bool QVMaterialLayersFolder::alwaysSave() const { return QVChannelFolder::alwaysSave(); }

bool QVMaterialLayersFolder::copy(const QVChannelBase* source, bool copyID)
{
    auto* other = dynamic_cast<const QVMaterialLayersFolder*>(source);
    // Copying from itself must stop here: deleteAllDescendants below would empty the very list
    // that is to be cloned.
    if (!other || other == this)
        return false;
    const bool copied = QVChannelBase::copy(source, copyID);
    deleteAllDescendants();
    for (const QVChannelBase* layer : other->getChildren())
        push_back(layer->clone());
    return copied;
}

bool QVMaterialLayersFolder::assign(const QVChannelBase* source)
{
    auto* other = dynamic_cast<const QVMaterialLayersFolder*>(source);
    if (!other)
        return false;
    if (other == this)
        return true;
    QVChannelBase::assign(source);
    const auto& mine = getChildren();
    const auto& theirs = other->getChildren();
    bool equal = mine.size() == theirs.size();
    // Different sizes, say 2 and 3, end the comparison before the first pair, so theirs[i] stays
    // in range. Two empty stacks count as equal.
    for (std::size_t i = 0; equal && i < mine.size(); ++i)
        equal = mine[i]->compare(theirs[i]);
    if (equal)
        return true; // clones would be the same layers
    willBeModified(1);
    removeAllLayers();
    for (const QVChannelBase* layer : theirs)
        if (QVChannelBase* copy = layer->clone()) {
            push_back(copy);
            copy->assign(layer);
        }
    return true;
}

void QVMaterialLayersFolder::removeAllLayers()
{
    // Behaviours that refer into a layer let go of it before it goes.
    const std::vector<QVChannelBase*> layers(getChildren());
    // Walks a copy of the child list, so a change to the live list during the calls cannot upset
    // the loop. Children that are not material layers are deleted without this call.
    for (QVChannelBase* layer : layers)
        if (auto* shading = dynamic_cast<QVMaterialLayerBase*>(layer))
            shading->removeThisFromBehaviors();
    deleteAllDescendants();
}

void QVMaterialLayersFolder::resetToDefault()
{
    auto* material = dynamic_cast<QVLayeredMaterial*>(getObjectManipulator());
    willBeModified(1);
    removeAllLayers();
    setFlags(getSavedFlags());
    // A folder that is not the layers folder of a layered material stays empty after the reset.
    if (material && &material->getLayersFolder() == this)
        material->addDefaultLayer();
}

std::uint32_t QVMaterialLayersFolder::indexOfDescendant(const QVChannelBase* child) const
{
    const auto& children = getChildren();
    std::uint32_t index = 0;
    while (index < children.size() && children[index] != child)
        ++index;
    // With three children an unknown channel gives 3, so a caller must compare the result with the
    // size before using it as an index.
    return index;
}
