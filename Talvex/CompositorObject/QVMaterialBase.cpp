/*
 * Keeps a material as a tree of channels under one root, with cached pointers to five fixed
 * children that the other methods read and write. Both constructors bind those pointers and then
 * register a reset callback, which finds the material again through the root's back pointer.
 * Naming, deletion and scene lookups go to an owner that is not owned here, with null, false or
 * library defaults when there is none. Reading runs through parseBegin, parseElement and parseEnd,
 * and the last of these forces the channel flags. Resets and drops both put the facet assignment
 * back after the content has changed.
 */
#include <Talvex/CompositorObject/QVMaterialBase.h>

#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVLightingStyle.h>
#include <Talvex/CompositorObject/QVMaterialConstructionInfo.h>
#include <Talvex/CompositorObject/QVMaterialStatistics.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVStyle.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVVxCachingDelegate.h>

#include <Vantrix/VxGraphBuilder.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxPolyMesh.h>
#include <Vantrix/VxVramLimitsExceededMaterial.h>

#include <kernwell/KWColorGamut.h>
#include <kernwell/KWException.h>
#include <kernwell/KWRenderModel.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <Talvex/Application/QVLocalizedString.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelUint16.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVFactory.h>

const char* const QVMaterialAddRemoveNotification = "QVMaterialAddRemoveNotification";

namespace {

// Tags written under QVMaterialBaseScope. parseElement compares against kQvMaterialIsNamed, so
// with a changed value it would no longer recognise that element in files already saved.
constexpr std::uint32_t kQvMaterialElement = 81;
constexpr std::uint32_t kQvMaterialFactoryID = 113;
constexpr std::uint32_t kQvMaterialName = 110;
constexpr std::uint32_t kQvMaterialID = 111;
constexpr std::uint32_t kQvMaterialIsNamed = 200;

constexpr std::uint64_t kQvMaterialRootFlags = 0x8;
constexpr std::uint32_t kQvRootFoldInspector = 0x400000;
constexpr std::uint32_t kQvRootFoldTimeIndependent = 0x20000;
constexpr std::uint32_t kQvRootFoldMaterial = 0x80000;
// Same number as kQvRootFoldInspector but a different set: this one is used with the channel flag
// setters, the other with the fold flag setters.
constexpr std::uint64_t kQvInspectorHidden = 0x400000;

/// Every material body is written under this one lock.
KWMutex& qvMaterialWriteLock()
{
    // Built on the first call, which C++ makes thread-safe, so the lock does not depend on the
    // order of static initialisation.
    static KWMutex lock;
    return lock;
}

// Returns the folder's child with this ID if it has type T, and calls make only otherwise. A child
// of another type counts as absent. With a QVChannelUint16 already under ID 1, that channel is
// returned with its value untouched and no second one is built.
template <class T, class Make>
T* qvMaterialAdopt(QVChannelFolder& folder, std::uint32_t id, Make make)
{
    if (auto* existing = dynamic_cast<T*>(folder.getChildWithID(id)))
        return existing;
    return make();
}

} // namespace

std::uint32_t FirstIndividualFacetInFacetAssignment(std::uint32_t assignment)
{
    // The lowest set bit wins: 20 (4 + 16) gives 4, and 24 (8 + 16) gives 8. Bits above 16 are not
    // tested, so 32 gives 0.
    for (std::uint32_t facet : {1u, 2u, 4u, 8u, 16u})
        if (assignment & facet)
            return facet;
    return 0;
}

QVFillSelectionPair MakeQVFillSelectionPair(QVChannelImageWithOptions* image, QVChannelBase* selection)
{
    return QVFillSelectionPair{image, selection};
}

QVMaterialBase::QVMaterialBase(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVObjectManipulator(factory),
      _rootChannel(name, takeObjectID(objectID), kQvMaterialRootFlags),
      _defaultName(QVLocalizedString("Material Default Name"))
{
    // Materials are what the 3D renderer draws with: its caching callbacks
    // must reach the cache manager before it renders the first one.
    QVVxCachingDelegate::instance();
    _rootChannel.setMaterial(this);
    // Must come before the lines below, which dereference the channel pointers it fills.
    bindChannels();
    // The code here reads and writes the facet assignment at time zero, so it is a single value
    // and not an animated one.
    _facetAssignment->setKeyframable(false);
    _facetAssignment->saveStateAsDefault();
    _sequenceID->setKeyframable(false);
    _sequenceID->setFlag(kQVChannelFlagAlwaysSave);
    _rootChannel.setFoldFlag(kQvRootFoldInspector);
    _rootChannel.setTimeExtent(KWTimeRange(kCMTimeZero, kCMTimeZero), true);
    _rootChannel.resetFoldFlag(kQvRootFoldTimeIndependent);
    _rootChannel.setFoldFlag(kQvRootFoldMaterial);
    _rootChannel.saveStateAsDefault();
    // Registered last, once the channels that resetCallback dereferences exist.
    bindRoot();
}

// Members missing from the initialiser list start afresh: the copy has its own build lock, and is
// neither reading nor loading a metal gradient even if the source is.
QVMaterialBase::QVMaterialBase(const QVMaterialBase& source, std::uint32_t copyFlags)
    : QVObjectManipulator(source), _rootChannel(source._rootChannel, nullptr), _defaultName(source._defaultName)
{
    QVVxCachingDelegate::instance();
    // Points the copied root at this object. resetCallback and performDragOperation reach the
    // material through this pointer, so without it they could act on the wrong one.
    _rootChannel.setMaterial(this);
    // The pointers are looked up in the copied root, not taken from the source, whose pointers
    // lead to the source's own channels.
    bindChannels();
    // The copy answers to the source's owner until setOwner says otherwise.
    _owner = source._owner;
    // A copy is not named by the user (nor selected) until someone says so.
    _rootChannel.setTimeExtent(KWTimeRange(kCMTimeZero, kCMTimeZero), true);
    bindRoot();
    if (copyFlags & kQVCopyNewID)
        _rootChannel.setID(QVChannelBase::nextID());
}

void QVMaterialBase::bindRoot() { _rootChannel.setResetCallback(&QVMaterialBase::resetCallback, this); }

// Goes by the root's material pointer, not by the context. A channel that is not a material root,
// or a root without a material, is left alone.
void QVMaterialBase::resetCallback(QVChannelBase* channel, void* /*context*/)
{
    auto* root = dynamic_cast<QVChannelMaterialRoot*>(channel);
    QVMaterialBase* material = root ? root->getMaterial() : nullptr;
    if (!material)
        return;
    // Read before the owner's reset steps can change it and written back before didResetMaterial,
    // so that the last step already sees the kept facets. A material assigned to the side only (4)
    // is still on the side only after a reset.
    const double facets = material->_facetAssignment->getValueAsDouble(kCMTimeZero);
    material->willResetMaterial();
    material->doResetMaterial();
    material->_facetAssignment->setValue(kCMTimeZero, facets);
    material->_defaultName = QVLocalizedString("Material Default Name");
    material->didResetMaterial();
}

QVMaterialBase& QVMaterialBase::operator=(const QVMaterialBase& other)
{
    if (this == &other)
        return *this;
    // Virtual, so an assignment through a base reference, as in performDragOperation, still runs
    // the derived class's version.
    assignMaterial(other);
    return *this;
}

void QVMaterialBase::assignMaterial(const QVMaterialBase& other)
{
    setFactory(other.getFactory());
    _rootChannel.assign(&other._rootChannel);
    // Set again after the assignment, so that the root leads to this material whatever the
    // assignment did to it.
    _rootChannel.setMaterial(this);
}

std::int32_t QVMaterialBase::materialClass() const { return 0; }

void QVMaterialBase::setTransformValuesAsDefaults() {}

QVMaterialBase::~QVMaterialBase() = default;

void QVMaterialBase::bindChannels()
{
    QVChannelFolder& root = _rootChannel;
    _preset = qvMaterialAdopt<QVChannelDouble>(root, kPresetID, [&] {
        return new QVChannelDouble(0, KWString("Material"), &root, kPresetID, kQVChannelFlagHidden | kQVChannelFlagNotSaved);
    });
    _facetAssignment = qvMaterialAdopt<QVChannelUint16>(root, kFacetAssignmentID, [&] {
        // 31 is 1 + 2 + 4 + 8 + 16: a new material starts on all five facets.
        return new QVChannelUint16(31, QVLocalizedString("Material Facet Assignment"), &root, kFacetAssignmentID,
                                   kQVChannelFlagHidden);
    });
    _sequenceID = qvMaterialAdopt<QVChannelUint32>(root, kSequenceID, [&] {
        return new QVChannelUint32(0, KWString("Sequence ID"), &root, kSequenceID,
                                   kQVChannelFlagHidden | kQVChannelFlagNotHashed);
    });
    _wrapAround = qvMaterialAdopt<QVChannelEnum>(root, kWrapAroundID, [&] {
        return new QVChannelEnum(0, QVLocalizedString("Material Wrap Around Enum"),
                                 QVLocalizedString("Material Wrap Around"), &root, kWrapAroundID,
                                 kQVChannelFlagHidden);
    });
    _isEdited = qvMaterialAdopt<QVChannelBool>(root, kIsEditedID, [&] {
        return new QVChannelBool(false, KWString("Is Edited"), &root, kIsEditedID,
                                 kQVChannelFlagHidden | kQVChannelFlagNotHashed);
    });
}

void QVMaterialBase::finishInitializing() {}

// The cast lets callers change channels through a const material; constness does not protect the
// channel tree.
QVChannelObjectRoot* QVMaterialBase::getRootChannel() const { return const_cast<QVChannelMaterialRoot*>(&_rootChannel); }

QVSceneNode* QVMaterialBase::getSceneNode() { return _owner ? _owner->getSceneNode() : nullptr; }

QVManipulatorScene* QVMaterialBase::getScene() const { return _owner ? _owner->getScene() : nullptr; }

void QVMaterialBase::setNewName(const KWString& name, bool withUndo)
{
    if (_owner)
        _owner->setNameOfMaterial(name, this, withUndo, false);
}

bool QVMaterialBase::deleteThis(QVChannelBase* channel)
{
    // Only the root stands for the whole material. A child channel gets false even when there is
    // an owner.
    if (channel == &_rootChannel && _owner)
        return _owner->deleteThis(channel);
    return false;
}

double QVMaterialBase::channelValueWillBeSet(QVChannel* channel, const CMTime& t, double value)
{
    // A substance layer loads its metal preset before its type or subtype changes.
    if (auto* substance = dynamic_cast<QVMaterialSubstanceLayer*>(channel ? channel->getParent() : nullptr))
        value = substance->channelValueWillBeSet(channel, t, value);
    // Told after the substance layer had its turn, so the owner hears about the adjusted value,
    // and only as zero or non-zero: 0.25 arrives as true, 0.0 as false.
    if (_owner)
        _owner->materialChannelValueWillBeSet(channel, t, value != 0.0);
    return value;
}

void QVMaterialBase::setIsEdited(bool edited, bool userEdit)
{
    _isEdited->setValue(kCMTimeZero, edited ? 1.0 : 0.0, userEdit);
}

bool QVMaterialBase::isEdited() const { return _isEdited->getValueAsDouble(kCMTimeZero) != 0.0; }

void QVMaterialBase::setPresetFromMaterial(const QVMaterialBase&) { setIsEdited(false, false); }

void QVMaterialBase::updateReferenceIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew)
{
    // Read before the base call and put back after it, so that renumbering references does not
    // show up as an edit.
    const bool edited = isEdited();
    QVObjectManipulator::updateReferenceIDs(oldToNew);
    setIsEdited(edited, false);
}

void QVMaterialBase::willResetMaterial()
{
    // The owner addresses materials by index. Each of the three reset steps looks the index up
    // anew, so a position that moves between steps does no harm.
    if (_owner)
        _owner->willResetMaterial(_owner->getIndexOfMaterial(this));
}

void QVMaterialBase::doResetMaterial()
{
    if (_owner)
        _owner->doResetMaterial(_owner->getIndexOfMaterial(this));
}

void QVMaterialBase::didResetMaterial()
{
    if (_owner)
        _owner->didResetMaterial(_owner->getIndexOfMaterial(this));
}

void QVMaterialBase::setLoadingMetalGradient(bool loading) { _loadingMetalGradient = loading; }

bool QVMaterialBase::isLoadingMetalGradient() const { return _loadingMetalGradient; }

void QVMaterialBase::getImageAndFillChannelList(std::vector<QVFillSelectionPair>&) const {}

void QVMaterialBase::getImageNodeIDList(std::vector<std::uint32_t>&) const {}

KWColorSpaceHandle QVMaterialBase::getWorkingColorSpace() const
{
    // A scene that is not a QVScene is treated like no scene at all and gets the library's
    // default.
    if (auto* scene = dynamic_cast<QVScene*>(getScene()))
        return scene->getWorkingColorSpace();
    return KWGetWorkingColorSpace();
}

double QVMaterialBase::getBlendingGamma() const
{
    if (const QVSceneNode* node = getOwnerSceneNode())
        return node->getBlendingGamma();
    return KWRenderModel::getDefaultBlendingGamma();
}

KWRect<double> QVMaterialBase::getBounds(const QVRenderGraphState*) const { return KWRect<double>(-40.0, -40.0, 80.0, 80.0); }

KWPtr<VxMaterial> QVMaterialBase::makeVxMaterial(const QVRenderParams&, const QVRenderGraphState&,
                                                 const QVMaterialConstructionInfo&, QVMaterialStatistics&) const
{
    // A null result makes buildRenderGraph throw, so a material kind that is to have a preview
    // must override this.
    return KWPtr<VxMaterial>();
}

void QVMaterialBase::buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state)
{
    KWPtr<VxGroup> group(new VxGroup());
    VxLightSet lights = QVLightingStyle::getLightSet(1, getWorkingColorSpace());
    // The light set was built for this call alone, so switching its shadows off affects nothing
    // but the preview.
    for (VxLight& light : lights.lights)
        light.castsShadows = false;
    builder.setLights(lights);

    // There is no real object behind a preview, so fixed values stand in for the size, depth and
    // font size an object would supply.
    QVMaterialConstructionInfo info;
    info.alpha = VxMaterialAlpha();
    info.shadowsOnly = false;
    info.fontSize = 72.0;
    info.bounds = getBounds(&state);
    info.sequenceIndex = -1.0;
    info.extrusionDepth = 20.0;
    info.preview = true;
    QVMaterialStatistics statistics;
    KWPtr<VxMaterial> material;
    try {
        material = makeVxMaterial(params, state, info, statistics);
    } catch (const KWException&) {
        KWPtr<VxVramLimitsExceededMaterial> fallback(new VxVramLimitsExceededMaterial());
        fallback->color = KWVector4<double>(1.0, 1.0, 0.0, 1.0);
        material = fallback;
    }
    // Reached with null when makeVxMaterial returns nothing without throwing, as the base version
    // does. By then the builder has its lights but no geometry.
    if (!material)
        throw KWNullPointerException();
    material->setParts(0xFF);
    group->addChild(material);
    KWPtr<VxPolyMesh> mesh = VxPolyMesh::superquadric(KWVector3<double>(40.0, 40.0, 20.0),
                                                      KWVector3<double>(0.5, 0.5, 1.0), 100);
    mesh->setColor(KWVector4<float>(1.0f, 1.0f, 1.0f, 1.0f));
    group->addChild(mesh);
    builder.add3d(group, params.getWorkingGamut());
}

bool QVMaterialBase::allowDrag(QVFactoryBase* source, QVChannelBase*, std::uint32_t operation, std::uint32_t* result,
                               std::uint32_t* allowedOps, std::uint32_t)
{
    // Only the lowest bit can be granted, and only to a material: a request of 3 answers 1, a
    // request of 2 answers 0 and refuses the drag.
    const std::uint32_t answer = dynamic_cast<QVMaterialBase*>(source) ? (operation & 0x1u) : 0u;
    if (result)
        *result = answer;
    return answer != 0;
}

bool QVMaterialBase::prepareForDragOperation(QVPasteList*, QVChannelBase*, std::uint32_t, std::uint32_t) { return true; }

bool QVMaterialBase::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t,
                                          std::uint32_t, std::uint32_t operation, std::uint32_t, const CMTime&)
{
    auto* dropped = dynamic_cast<QVMaterialBase*>(source);
    // Compared as a whole, not masked as in allowDrag: the operation has to be exactly 1, the one
    // value that allowDrag grants.
    if (operation != 1 || !dropped)
        return false;
    // The receiver is the material of the target channel's root, which need not be the object this
    // is called on.
    QVMaterialBase* into = nullptr;
    if (target)
        if (auto* root = dynamic_cast<QVChannelMaterialRoot*>(target->getChannelRoot()))
            into = root->getMaterial();
    auto* scene = dynamic_cast<QVScene*>(getScene());
    // A material without a scene falls back on the application's current document, so that the
    // change can still be captured there. With no document either, the drop goes ahead without a
    // capture.
    if (!scene && theApp)
        if (QVDocument* current = theApp->getCurrentDoc())
            scene = current->getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (document)
        document->startCaptureModifiedChannels(QVLocalizedString("Undo Material Change"));
    // Dropping a material on itself, or on a target that leads to no material, changes nothing but
    // still returns true.
    if (into && into != dropped) {
        // Both are saved first because the assignment takes over the other root. A target on the
        // side only (4) that receives a material on all facets (31) stays at 4.
        const double facets = into->_facetAssignment->getValueAsDouble(kCMTimeZero);
        const std::uint32_t foldFlags = into->_rootChannel.getFoldFlags();
        *into = *dropped;
        into->_rootChannel.setFoldFlags(foldFlags);
        into->_facetAssignment->setValue(kCMTimeZero, facets);
    }
    if (document)
        document->endCaptureModifiedChannels();
    return true;
}

QVSceneNode* QVMaterialBase::getOwnerSceneNode() const
{
    // Recognises just two kinds of owner, whereas getSceneNode asks whatever owner there is. For a
    // style the answer may still be null.
    if (auto* node = dynamic_cast<QVSceneNode*>(_owner))
        return node;
    if (auto* style = dynamic_cast<QVStyle*>(_owner))
        return style->getSceneNode();
    return nullptr;
}

void QVMaterialBase::removeThisFromBehaviors()
{
    QVSceneNode* node = getOwnerSceneNode();
    if (!node)
        return;
    // A behaviour told may change the list; the ones there now are told.
    const std::vector<QVBehavior*> behaviors(node->getBehaviors().begin(), node->getBehaviors().end());
    for (QVBehavior* behavior : behaviors)
        if (behavior)
            behavior->willDeleteObject(this);
}

bool QVMaterialBase::isSimilarToMaterial(const QVMaterialBase& other) const
{
    // Nothing but the facets counts: two materials both at 31 are similar even if their
    // wrap-around modes differ.
    return _facetAssignment->getValueAsInt(kCMTimeZero) == other._facetAssignment->getValueAsInt(kCMTimeZero);
}

void QVMaterialBase::copyMaterialAndParts(const QVMaterialBase& other) { assignRootChannels(other, nullptr); }

void QVMaterialBase::copyMaterial(const QVMaterialBase& other)
{
    if (&other != this)
        _facetAssignment->assign(other._facetAssignment);
}

// Pairs children by ID, not by position. A child the other material lacks keeps its value, and a
// child only the other has is not created. The root itself is not assigned, unlike in
// assignMaterial.
void QVMaterialBase::assignRootChannels(const QVMaterialBase& other, const QVChannelBase* except)
{
    if (&other == this)
        return;
    for (QVChannelBase* child : _rootChannel.getChildren())
        if (child != except)
            if (QVChannelBase* source = other._rootChannel.getChildWithID(child->getID()))
                child->assign(source);
}

void QVMaterialBase::writeHeader(KWSerializerWriteStream& stream, bool)
{
    stream.pushScope(QVMaterialBaseScope);
    // Not ended in this method, so that the body can follow inside the element; only the scope is
    // popped.
    stream.startElement(kQvMaterialElement);
    stream.writeAttribute(kQvMaterialName, _rootChannel.getName());
    stream.writeAttribute(kQvMaterialID, _rootChannel.getID());
    // The factory number belongs to the file being written, so including it could give equal
    // materials different hashes.
    if (!stream.isHashStream())
        if (QVFactory* factory = getFactory())
            stream.writeAttribute(kQvMaterialFactoryID, factory->fileRefID());
    stream.popScope();
}

void QVMaterialBase::writeBody(KWSerializerWriteStream& stream, bool, bool, bool c)
{
    // Held until the method returns, so the root's channels are written under it too and the
    // bodies of two materials never interleave.
    std::lock_guard<KWMutex> guard(qvMaterialWriteLock());
    stream.pushScope(QVMaterialBaseScope);
    stream.startElement(kQvMaterialIsNamed);
    stream.writeValue(_userNamed);
    stream.endElement();
    // Only the last argument is passed on; the first two are fixed at false and true whatever the
    // caller gave.
    _rootChannel.writeBody(stream, false, true, c);
    stream.popScope();
}

void QVMaterialBase::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    QVObjectManipulator::markFactoriesForSerialization(stream, flag);
    _rootChannel.markChannelFactoriesForSerialization(stream);
}

bool QVMaterialBase::parseBegin(KWSerializerReadStream& stream)
{
    // Set before the root begins, so isReading is already true for anything the root does here.
    _reading = true;
    stream.pushScope(QVMaterialBaseScope);
    return _rootChannel.parseBegin(stream);
}

bool QVMaterialBase::parseEnd(KWSerializerReadStream& stream)
{
    // Cleared first, so the root's parseEnd and finishInitializing both run with isReading false.
    _reading = false;
    _rootChannel.parseEnd(stream);
    // A loaded material's channels are set up the same way whatever the file
    // held.
    finishInitializing();
    // The flags come after finishInitializing because that is virtual: whatever a derived class or
    // the file set, these changes are applied last.
    _facetAssignment->setFlag(kQVChannelFlagHidden);
    _facetAssignment->resetFlag(kQvInspectorHidden);
    _wrapAround->setFlag(kQVChannelFlagHidden);
    _wrapAround->resetFlag(kQvInspectorHidden);
    // Hidden, and it stays out of the file as it was built: with the hidden
    // flag alone a material read from a file written by a new one would
    // write an element the file did not hold, so that reading and writing
    // a file again would not give what was read.
    _preset->setFlags(kQVChannelFlagHidden | kQVChannelFlagNotSaved);
    _preset->resetFlag(kQvInspectorHidden);
    // The root gets back the fold and channel flags that the first constructor gives a new
    // material.
    _rootChannel.setFoldFlag(kQvRootFoldInspector);
    _rootChannel.setFlag(kQvMaterialRootFlags);
    _rootChannel.resetFlag(kQVChannelFlagObjectRootMarker);
    _sequenceID->setFlag(kQVChannelFlagNotHashed);
    _rootChannel.setFoldFlag(kQvRootFoldMaterial);
    _rootChannel.resetFlag(0x1);
    return true;
}

bool QVMaterialBase::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // The tag is compared together with its scope, since a number means something only within its
    // scope: a 200 from another scope goes to the root channel.
    if (element.getScopeTable() == QVMaterialBaseScope && element.getTag() == kQvMaterialIsNamed) {
        bool named = false;
        // A value that cannot be read leaves the earlier setting in place, and the element still
        // counts as handled.
        if (stream.getAsBool(element, named))
            _userNamed = named;
        return true;
    }
    return _rootChannel.parseElement(stream, element);
}
