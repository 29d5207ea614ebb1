/*
 * Keeps a style's channels under one root folder and its materials in an ordered list that owns
 * them. A material is held twice, as a list entry and as a child of the root, and adding or
 * erasing changes both together. Scene lookups go through the scene node pointer, so registering
 * does nothing while that is null. Writing runs header, then body, with the caller closing the
 * element; reading runs parseBegin, parseElement, then parseEnd, which finishes initialisation.
 */
#include <Talvex/CompositorObject/QVStyle.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWColorGamut.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelUint16.h>
#include <paramlink/QVFactory.h>

#include <algorithm>

namespace {

constexpr std::uint32_t kQvStyleElement = 77;
constexpr std::uint32_t kQvStyleFactoryID = 113;
constexpr std::uint32_t kQvStyleName = 110;
constexpr std::uint32_t kQvStyleID = 111;
constexpr std::uint64_t kQvStyleRootFlags = kQVChannelFlagObjectRootMarker;

// Looks for a seed already under the root before making one, because a copied style has cloned its
// source's seed by then. A new seed is attached by passing the root as its parent.
QVChannelSeed* qvAdoptSeed(QVChannelObjectRoot& root)
{
    if (auto* seed = dynamic_cast<QVChannelSeed*>(root.getChildWithID(QVStyle::kSeedChannelID)))
        return seed;
    return new QVChannelSeed(QVLocalizedString("Material Randomize Seed Channel"), &root, QVStyle::kSeedChannelID, 0);
}

} // namespace

QVStyle::QVStyle(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVObjectManipulator(factory), _rootChannel(name, nullptr, takeObjectID(objectID), kQvStyleRootFlags)
{
    _rootChannel.setManipulator(this);
    _seed = qvAdoptSeed(_rootChannel);
    // The root starts with an empty range at time zero; addMaterial later hands whatever range the
    // root then has to the new material's root.
    _rootChannel.setTimeExtent(KWTimeRange(kCMTimeZero, kCMTimeZero), true);
}

QVStyle::QVStyle(const QVStyle& source, std::uint32_t copyFlags) : QVStyle(source, source._sceneNode, copyFlags) {}

QVStyle::QVStyle(const QVStyle& source, QVSceneNode* sceneNode, std::uint32_t copyFlags)
    : QVObjectManipulator(source), _rootChannel(source._rootChannel, nullptr, false), _sceneNode(sceneNode)
{
    // The root's own channels come along; material roots stay with their
    // materials, which the subclass copies.
    for (QVChannelBase* child : source._rootChannel.getChildren()) {
        // Material roots are recognised by pointer. A source root holding the seed and two
        // material roots therefore gives the copy just a cloned seed.
        const bool isMaterialRoot = std::any_of(source._materials.begin(), source._materials.end(),
                                                [&](QVMaterialBase* m) { return m->getRootChannel() == child; });
        if (!isMaterialRoot)
            _rootChannel.push_back(child->clone());
    }
    _rootChannel.setManipulator(this);
    // This has to follow the cloning loop: run earlier, it would find no seed and create one, and
    // the clone would then be a second channel with the same ID.
    _seed = qvAdoptSeed(_rootChannel);
    if (copyFlags & kQVCopyNewID)
        _rootChannel.setID(QVChannelBase::nextID());
}

QVStyle::~QVStyle()
{
    // Whatever a subclass left behind is deleted with the style; the scene
    // node may be gone by now, so no behaviour is told.
    while (!_materials.empty())
        eraseMaterialAtIndex(0);
}

// --- Object -----------------------------------------------------------------------------------------

bool QVStyle::deleteThis(QVChannelBase* channel) { return _sceneNode ? _sceneNode->deleteThis(channel) : false; }

void QVStyle::finishInitializing() { _rootChannel.finishInitializing(); }

QVFactoryBase* QVStyle::getFactoryBase() { return this; }

bool QVStyle::canAddToSceneNode(QVSceneNode*) { return false; }

QVChannelObjectRoot* QVStyle::getRootChannel() const { return const_cast<QVChannelObjectRoot*>(&_rootChannel); }

QVSceneNode* QVStyle::getSceneNode() { return _sceneNode; }

QVManipulatorScene* QVStyle::getScene() const { return _sceneNode ? _sceneNode->getScene() : nullptr; }

void QVStyle::renumberIDs(std::map<std::uint32_t, std::uint32_t>& oldToNew, bool flag)
{
    _rootChannel.renumberIDs(&oldToNew, flag);
}

void QVStyle::updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew)
{
    _rootChannel.updateReferenceIDs(&oldToNew);
}

void QVStyle::setCopyFlags(std::uint32_t) {}

void QVStyle::setFont(const KWString&, bool) {}

QVChannelBase* QVStyle::getSequenceChannelsForMaterialLayer(int, int) const { return nullptr; }

// With null here, writesMaterials is false unless a subclass overrides this.
QV3DExtrusionProperties* QVStyle::getQV3DExtrusionProperties() { return nullptr; }

KWColorSpaceHandle QVStyle::getWorkingColorSpace() const
{
    // The cast also gives null for a null scene, so a style without a node falls through to the
    // default below.
    if (auto* scene = dynamic_cast<QVScene*>(getScene()))
        return scene->getWorkingColorSpace();
    return KWGetWorkingColorSpace();
}

// --- File -------------------------------------------------------------------------------------------

void QVStyle::writeHeader(KWSerializerWriteStream& stream, bool)
{
    stream.pushScope(QVStyleScope);
    stream.startElement(kQvStyleElement);
    stream.writeAttribute(kQvStyleName, _rootChannel.getName());
    stream.writeAttribute(kQvStyleID, _rootChannel.getID());
    // Per-file factory numbers differ between files of one state.
    if (!stream.isHashStream())
        if (QVFactory* factory = getFactory())
            stream.writeAttribute(kQvStyleFactoryID, factory->fileRefID());
    stream.popScope();
}

bool QVStyle::writesMaterials()
{
    // writeBody and markFactoriesForSerialization both ask this one question, which keeps the
    // factory table in line with the materials written.
    QV3DExtrusionProperties* extrusion = getQV3DExtrusionProperties();
    return extrusion && extrusion->wasEverEnabled();
}

void QVStyle::writeBody(KWSerializerWriteStream& stream, bool, bool, bool c)
{
    stream.pushScope(QVStyleScope);
    // Material roots are children of this root too, but addMaterial flagged them not saved; their
    // content goes out through the loop below instead.
    _rootChannel.writeBody(stream, false, true, c);
    if (writesMaterials())
        for (QVMaterialBase* material : _materials) {
            // The header leaves the material's element open, as the style's own does, so the
            // endElement after the body closes it.
            material->writeHeader(stream, false);
            material->writeBody(stream, false, true, c);
            stream.endElement();
        }
    stream.popScope();
}

void QVStyle::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    QVObjectManipulator::markFactoriesForSerialization(stream, flag);
    _rootChannel.markChannelFactoriesForSerialization(stream);
    // Only materials the body writes bring their factories into the file's
    // table: a style that was never 3D writes none.
    if (writesMaterials())
        for (QVMaterialBase* material : _materials)
            material->markFactoriesForSerialization(stream, flag);
}

bool QVStyle::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVStyleScope);
    _rootChannel.parseBegin(stream);
    return true;
}

bool QVStyle::parseEnd(KWSerializerReadStream& stream)
{
    _rootChannel.parseEnd(stream);
    // Runs after the root's own parseEnd, so that the folder has finished reading before it is
    // initialised.
    finishInitializing();
    return true;
}

bool QVStyle::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    _rootChannel.parseElement(stream, element);
    return true;
}

// --- Materials --------------------------------------------------------------------------------------

void QVStyle::addMaterial(QVMaterialBase* material)
{
    if (!material)
        return;
    QVChannelObjectRoot* root = material->getRootChannel();
    // Without this flag the material's channels would be saved with the root as well as in the
    // material's own element.
    root->setFlag(kQVChannelFlagNotSaved);
    _rootChannel.push_back(root);
    root->setTimeExtent(_rootChannel.getTimeExtent(), true);
    root->setTimeOffset(_rootChannel.getTimeOffset(), true);
    // The list is not searched for the material first, so a material must be added once only: each
    // entry is deleted separately.
    _materials.push_back(material);
    material->setOwner(this);
    dirty();
}

void QVStyle::removeMaterialAtIndex(std::size_t index)
{
    if (index >= _materials.size())
        return;
    // Must come before the erase, which deletes the material; here it is still listed and its root
    // is still attached.
    _materials[index]->removeThisFromBehaviors();
    eraseMaterialAtIndex(index);
}

// The index is not checked here, so callers must pass a valid one. Erasing 0 from A, B, C leaves B
// at 0 and C at 1.
void QVStyle::eraseMaterialAtIndex(std::size_t index)
{
    QVMaterialBase* material = _materials[index];
    // Detached while the material still exists, as the root is reached through it and must not
    // stay listed under the style after the delete.
    _rootChannel.removeDescendant(material->getRootChannel());
    _materials.erase(_materials.begin() + static_cast<std::ptrdiff_t>(index));
    delete material;
}

void QVStyle::registerMaterial(QVMaterialBase* material)
{
    auto* scene = dynamic_cast<QVScene*>(getScene());
    if (!scene || !material)
        return;
    scene->registerObject(material);
    // The dependency is keyed by instance IDs, so both IDs should be settled before registering.
    scene->addNodeDependency(material->getInstanceID(), getInstanceID());
}

void QVStyle::registerAllMaterials()
{
    for (QVMaterialBase* material : _materials)
        registerMaterial(material);
}

void QVStyle::unregisterMaterial(QVMaterialBase* material)
{
    auto* scene = dynamic_cast<QVScene*>(getScene());
    if (!scene || !material)
        return;
    scene->unregisterObject(material);
    // Drops all the material's dependencies, not just the one on this style that registerMaterial
    // added.
    scene->removeAllDependencies(material->getInstanceID());
}

void QVStyle::unregisterAllMaterials()
{
    for (QVMaterialBase* material : _materials)
        unregisterMaterial(material);
}

void QVStyle::assignUniqueIDsToAllMaterials()
{
    for (QVMaterialBase* material : _materials) {
        // Moves the shared counter past the old ID before drawing: a material with ID 40 gets 41
        // or higher. Scene dependencies use these IDs, so do this before registering the
        // materials, or unregistering would look under the new ID.
        QVChannelBase::updateIDGenerator(material->getInstanceID() + 1);
        material->getRootChannel()->setID(QVChannelBase::nextID());
    }
}

void QVStyle::didSetFacetAssignmentForMaterial(QVMaterialBase* material)
{
    if (!material)
        return;
    // The value is a bit mask, one bit per facet. If this material holds 6 (binary 110) and
    // another holds 3 (011), the other keeps 3 & ~6 = 1.
    const std::uint32_t facets = material->facetAssignmentChannel().getValueAsUint(kCMTimeZero);
    for (QVMaterialBase* other : _materials)
        if (other != material) {
            QVChannelUint16& channel = other->facetAssignmentChannel();
            channel.setValue(kCMTimeZero, static_cast<double>(channel.getValueAsUint(kCMTimeZero) & ~facets));
        }
}

void QVStyle::didDeleteMaterialWithFacetAssignment(std::uint32_t facets)
{
    if (_materials.empty())
        return;
    // Call this once the deleted material has left the list; otherwise the front entry could be
    // that very material and the facets would go with it. With the first material at 1 and 6
    // freed, the result is 1 | 6 = 7.
    QVChannelUint16& channel = _materials.front()->facetAssignmentChannel();
    channel.setValue(kCMTimeZero, static_cast<double>(channel.getValueAsUint(kCMTimeZero) | facets));
}

// The pointers returned are still owned by the style and end with their materials.
std::vector<QVMaterialBase*> QVStyle::selectedMaterials() const
{
    std::vector<QVMaterialBase*> selected;
    for (QVMaterialBase* material : _materials)
        if (material->isSelected())
            selected.push_back(material);
    return selected;
}

bool QVStyle::sharesSimilarMaterials(const QVStyle& other) const
{
    // Equal counts make the index below valid in both lists; two styles without materials count as
    // similar.
    if (_materials.size() != other._materials.size())
        return false;
    for (std::size_t i = 0; i < _materials.size(); ++i)
        if (!_materials[i]->isSimilarToMaterial(*other._materials[i]))
            return false;
    return true;
}

std::uint32_t QVStyle::indexOfMaterial(const QVMaterialBase* material) const
{
    // Compares pointers, not content. Null is never found, since addMaterial refuses it.
    auto at = std::find(_materials.begin(), _materials.end(), material);
    return at == _materials.end() ? kNoMaterial : static_cast<std::uint32_t>(at - _materials.begin());
}

void QVStyle::selectMaterial(QVMaterialBase* material)
{
    // Selection goes through the node rather than straight to this list. An unknown material is
    // passed on as kNoMaterial, which selectMaterialAtIndex below rejects as out of range.
    if (_sceneNode)
        _sceneNode->selectMaterialAtIndex(indexOfMaterial(material));
}

void QVStyle::selectMaterialAtIndex(std::uint32_t index)
{
    // Checked before the loop, so that a bad index leaves the present selection as it was.
    if (index >= _materials.size())
        return;
    for (QVMaterialBase* material : _materials)
        material->deselect();
    _materials[index]->select();
}

void QVStyle::deselectMaterialAtIndex(std::uint32_t index)
{
    if (index < _materials.size())
        _materials[index]->deselect();
}

void QVStyle::setNameOfMaterial(const KWString& name, QVMaterialBase* material, bool flag1, bool flag2)
{
    const std::uint32_t index = indexOfMaterial(material);
    // The index is used unchecked in the branch without a node, so an unknown material has to stop
    // here.
    if (index == kNoMaterial)
        return;
    // The node renames the material in each of its styles (their lists run
    // in parallel); a style held by no node renames its own.
    if (_sceneNode)
        _sceneNode->setNameOfMaterialAtIndex(name, index, flag1, flag2);
    else
        _materials[index]->setName(name, flag1);
}
