// The element's body in the project file, its masks and its frozen footage.

#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVSceneTreeLock.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTimeHelpers.h>
#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

// These numbers are stored in project files, so a changed value would leave existing files
// unreadable. They have a meaning only within QVElementScope, which parseElement checks first.
enum ElTag : std::uint32_t {
    kElfMaskElement = 70,
    kElfOverrideElement = 400,
    kElfFreezeKeyElement = 401,
};
// Attributes of a mask's opening element, read by readMaskElement before the mask itself exists.
enum ElAttribute : std::uint32_t {
    kElfAttrName = 110,
    kElfAttrID = 111,
    kElfAttrFactoryID = 113,
};

// The scene whose reading reports go to: the element's, else the one being
// read on this thread.
QVScene* elfReportingScene(const QVElement& element)
{
    // An element that is still being read may not have been placed in a scene yet, hence the
    // second choice. The result can still be null.
    if (QVScene* scene = element.getScene())
        return scene;
    return QVScene::getSceneBeingRead();
}

// Reports something that was left out while reading goes on; compare stream.abort, used for values
// the element cannot do without. With no scene to report to, the note is dropped silently.
void elfNoteSkipped(const QVElement& element, const KWStreamElement& at, const KWString& text,
                   bool unknownFactory = false)
{
    if (QVScene* scene = elfReportingScene(element))
        scene->noteSkippedElement(at.getLineNumber(), text, unknownFactory);
}

// Whether the node's factory is the shape factory or derives from it.
bool elfIsShape(const QVSceneNode* node)
{
    // The cast is needed because getFactory is called on a const node here; a null node simply
    // counts as no shape.
    const QVFactory* factory = node ? const_cast<QVSceneNode*>(node)->getFactory() : nullptr;
    return factory && factory->isKindOfClass(QVElement::kShapeFactoryID);
}

// The usage-log entry of a mask the user adds: shape masks only, with the
// kind of shape (its shape-type channel at time zero) as the detail. The
// two geometric kinds go under names of their own, whatever the items read
// in the user's language; any other kind under its item text.
void mtLogMaskUsage(QVSceneNode* mask)
{
    // Called by addMaskAfter and addMaskBefore, not by placeMask. Masks read from a file go
    // straight to placeMask and so are not logged as use.
    if (!elfIsShape(mask))
        return;
    auto* shape = dynamic_cast<QVRotoshape*>(mask);
    if (!shape)
        return;
    const QVChannelEnum& type = shape->getInterpolationModeChannel();
    const std::int32_t value = type.getValueAsInt(kCMTimeZero);
    std::string detail;
    if (value == QVRotoshape::kShapeTypeSuperEllipse) {
        detail = "Super Ellipse";
    } else if (value == QVRotoshape::kShapeTypeRectangle) {
        detail = "Rectangle";
    } else {
        // A negative index means the value has no item. Without the test, the cast to unsigned
        // would turn -1 into 4294967295.
        const std::int32_t item = type.getIndexForValue(value);
        if (item >= 0)
            detail = type.getString(static_cast<std::uint32_t>(item)).toUTF8();
    }
    // A value without an item has no text to report: the use is logged
    // without a detail.
    QVMsgTracerLogFeatureUsage("Masks", detail.empty() ? nullptr : detail.c_str());
}

} // namespace

// =============================================================================================
// Writing and reading
// =============================================================================================

void QVElement::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    // Writes the element's own values first, then the masks if flag2 is set, then the base class's
    // body. The own values have a scope of their own, closed before a mask writes anything.
    stream.pushScope(QVElementScope);
    // Zero is left out of the file; parseBegin sets the override to 0, so a missing element reads
    // back as the same value.
    if (_override != 0) {
        stream.startElement(kElfOverrideElement);
        stream.writeValue(_override);
        stream.endElement();
    }
    // The key is itself the result of a hash. Written into a hash stream, it would make the next
    // hash depend on the last one, and an unchanged element would no longer give the same key.
    if (!_freezeKey.isZero() && !stream.isHashStream()) {
        stream.startElement(kElfFreezeKeyElement);
        stream.writeValue(_freezeKey.getString());
        stream.endElement();
    }
    stream.popScope();
    if (flag2) {
        for (QVSceneNode* mask : _masks) {
            // Masks whose root channel is marked as not saved leave no trace in the file, not even
            // an empty header.
            if (!mask || mask->getRootChannel()->testFlag(kQVChannelFlagNotSaved))
                continue;
            mask->writeHeader(stream, false);
            // A mask is written with its own masks (second flag true) whatever the element was
            // asked for; just flag3 is passed on. The endElement below closes what writeHeader
            // opened.
            mask->writeBody(stream, false, true, flag3);
            stream.endElement();
        }
    }
    QVTransformNode::writeBody(stream, flag1, flag2, flag3);
}

bool QVElement::parseBegin(KWSerializerReadStream& stream)
{
    _override = 0;
    QVTransformNode::parseBegin(stream);
    stream.pushScope(QVElementScope);
    // Negative versions are raised to 0 before the cast, as -1 would otherwise become 4294967295
    // and look like a very new file.
    _loadedMajorVersion = static_cast<std::uint32_t>(std::max(0, stream.getMajorVersion()));
    _loadedMinorVersion = static_cast<std::uint32_t>(std::max(0, stream.getMinorVersion()));
    return true;
}

bool QVElement::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // The base class sees each element first, whatever its scope. Elements of other scopes then
    // return early, since the same tag number can mean something else there.
    QVTransformNode::parseElement(stream, element);
    if (element.getScopeTable() != QVElementScope)
        return true;
    switch (element.getTag()) {
    case kElfMaskElement: readMaskElement(stream, element); break;
    case kElfOverrideElement:
        // A bad override ends the whole read, while an unreadable freeze key below is just noted
        // and the read continues.
        if (!stream.getAsUInt32(element, _override)) {
            stream.abort(KWString::ssprintf("the override value of \"%s\" is not a number",
                                            getName().toUTF8().c_str()));
            return false;
        }
        break;
    case kElfFreezeKeyElement: {
        KWString text;
        stream.getAsString(element, text);
        if (std::optional<KWHash128> key = KWHash128::fromString(text)) {
            _freezeKey = *key;
        } else {
            // A key that does not read matches no render: the frozen media
            // counts as stale.
            _freezeKey = KWHash128();
            elfNoteSkipped(*this, element,
                          KWString::ssprintf("the freeze key \"%s\" of \"%s\" does not read; it is taken as zero",
                                             text.toUTF8().c_str(), getName().toUTF8().c_str()));
        }
        break;
    }
    default: break;
    }
    return true;
}

void QVElement::readMaskElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // A missing attribute leaves its default: factory 0, id 0, empty name. The id is looked up as
    // text first, so that a missing one can be told from one that is present but no number; the
    // latter aborts the read.
    std::uint32_t factoryID = 0;
    std::uint32_t id = 0;
    KWString name;
    stream.getAttributeAsUInt32(element, kElfAttrFactoryID, factoryID);
    stream.getAttributeAsString(element, kElfAttrName, name);
    if (const std::string* idText = stream.findAttribute(element, kElfAttrID)) {
        if (!KWSerializerReadStream::parseText(*idText, id)) {
            stream.abort(KWString::ssprintf("the id \"%s\" of the mask \"%s\" of \"%s\" is not a number",
                                            idText->c_str(), name.toUTF8().c_str(), getName().toUTF8().c_str()));
            return;
        }
    }
    if (!QVScene::admitObjectRead(stream))
        return;
    // The lookup may find nothing, or a factory that makes no scene nodes; both give a null
    // nodeFactory. A proper factory may still return no node. The report words the two cases
    // differently and flags the first as an unknown factory.
    QVFactory* factory = QVFactories::getInstance().lookupFactory(factoryID);
    auto* nodeFactory = dynamic_cast<QVSceneNodeFactory*>(factory);
    QVSceneNode* mask = nodeFactory ? nodeFactory->createNode(name, id) : nullptr;
    if (!mask) {
        elfNoteSkipped(*this, element,
                      nodeFactory ? KWString::ssprintf("mask \"%s\" of \"%s\" dropped: its factory made none",
                                                       name.toUTF8().c_str(), getName().toUTF8().c_str())
                                  : KWString::ssprintf("mask \"%s\" of \"%s\" dropped: factory %u is not a known "
                                                       "scene-node factory",
                                                       name.toUTF8().c_str(), getName().toUTF8().c_str(), factoryID),
                      nodeFactory == nullptr);
        // Its content must not reach this element's readers.
        stream.skip();
        return;
    }
    mask->getRootChannel()->setID(id);
    // Appending at the end of both the list and the folder keeps file order: masks written as A, B
    // by writeBody come back as A, B.
    placeMask(mask, _masks.end(), nullptr, false);
    // From here on the content goes to the mask's own readers. The mask is placed first, so it has
    // its owner and mask flag before its content arrives.
    stream.pushHandler(mask);
}

bool QVElement::parseEnd(KWSerializerReadStream& stream)
{
    QVTransformNode::parseEnd(stream);
    // The last effect takes the element itself as its input; that is the end of the chain which
    // getImageBoundsWithEffects enters at the front.
    if (!getEffects().empty() && getEffects().back())
        getEffects().back()->setInput(this);
    // Files up to major version 2 hold the blur at half today's scale: a stored 4 becomes 8. This
    // has to wait until the channel has been read, hence its place in parseEnd.
    if (stream.getMajorVersion() <= 2)
        _dropShadowBlur.scaleChannel(2.0);
    // The timing folder is always hidden; older files could store groups'
    // timing folders with the flag cleared.
    if (!_timingFolder.testFlag(kQVChannelFlagHidden))
        _timingFolder.setFlag(kQVChannelFlagHidden);
    return true;
}

// =============================================================================================
// Masks
// =============================================================================================

void QVElement::placeMask(QVSceneNode* mask, QVSceneNodeList::iterator at, QVChannelBase* channelAnchor, bool after)
{
    // Puts a mask into the list at one position and its root channel into the masks folder at
    // another; the caller must pass positions that agree. For masks A, B and a new X after A, the
    // iterator points to B and the anchor is A's channel with after set, so both end as A, X, B.
    mask->setOwner(this);
    mask->setIsMask();
    // List and channel tree change within the one callback given to joinNode, so they are updated
    // as one step. It returns the scene, which may be null for an element not yet in one.
    QVScene* scene = joinNode(mask, [&] {
        placeInList(_masks, at, mask);
        QVChannelBase* root = mask->getRootChannel();
        // Without a usable anchor the flag picks an end of the folder: front for after, back for
        // before. This matches the iterators begin and end that the callers pass in that case.
        if (channelAnchor && channelAnchor->getParent() == &_masksFolder) {
            if (after)
                _masksFolder.insertDescendantAfter(root, channelAnchor);
            else
                _masksFolder.insertDescendantBefore(root, channelAnchor);
        } else if (after) {
            _masksFolder.push_front(root);
        } else {
            _masksFolder.push_back(root);
        }
    });
    // While dependencies are suspended none are recorded here, neither the link between mask and
    // element nor the mask's own.
    if (scene && !scene->testFlag(QVScene::kFlagDependenciesSuspended)) {
        scene->addNodeDependency(mask->getInstanceID(), getInstanceID());
        scene->addAllDependencies(mask);
    }
    dirty();
}

// Without a valid reference the mask goes to the front: X added to A, B gives X, A, B. A null mask
// is ignored.
void QVElement::addMaskAfter(QVSceneNode* mask, QVSceneNode* reference)
{
    if (!mask)
        return;
    // A reference that is not one of the masks counts as none, for the
    // list and the channel tree alike.
    auto found = reference ? std::find(_masks.begin(), _masks.end(), reference) : _masks.end();
    if (found == _masks.end())
        placeMask(mask, _masks.begin(), nullptr, true);
    else
        placeMask(mask, std::next(found), reference->getRootChannel(), true);
    mtLogMaskUsage(mask);
}

// Mirrors addMaskAfter: without a valid reference the mask goes to the end, so X added to A, B
// gives A, B, X.
void QVElement::addMaskBefore(QVSceneNode* mask, QVSceneNode* reference)
{
    if (!mask)
        return;
    auto found = reference ? std::find(_masks.begin(), _masks.end(), reference) : _masks.end();
    if (found == _masks.end())
        placeMask(mask, _masks.end(), nullptr, false);
    else
        placeMask(mask, found, reference->getRootChannel(), false);
    mtLogMaskUsage(mask);
}

// Detaches the mask but does not delete it; the caller still holds the pointer and decides what
// becomes of it.
void QVElement::removeMask(QVSceneNode* mask)
{
    if (!mask)
        return;
    auto at = std::find(_masks.begin(), _masks.end(), mask);
    if (at != _masks.end()) {
        // Out of the trees first: a build on another thread no longer meets
        // the mask while it changes and leaves the scene.
        {
            QVSceneTreeEdit edit;
            _masks.erase(at);
            _masksFolder.removeDescendant(mask->getRootChannel());
        }
        mask->setOwner(nullptr);
        mask->clearIsMask();
        // The erase above made the mask's stored list position invalid, so it is replaced by an
        // empty one.
        mask->setListPosition(QVSceneNodeList::iterator{});
        // The scene is taken from the element and told to forget the mask before the mask's own
        // scene pointer is cleared.
        if (QVScene* scene = getScene()) {
            scene->unregisterNode(mask);
            scene->removeAllDependencies(mask);
        }
        mask->setScene(nullptr);
        return;
    }
    // A node that is not in the list just has its channel taken out of the folder; its owner, mask
    // flag and scene stay as they are.
    _masksFolder.removeDescendant(mask->getRootChannel());
}

bool QVElement::hasMasks() const { return !_masks.empty(); }
std::uint32_t QVElement::numberOfMasks() const { return static_cast<std::uint32_t>(_masks.size()); }
QVSceneNodeList::iterator QVElement::masks_begin() { return _masks.begin(); }
QVSceneNodeList::iterator QVElement::masks_end() { return _masks.end(); }

// Appends to the vector without clearing it. A null entry also fails the cast and throws, and
// masks before it have by then been appended.
void QVElement::getMasks(std::vector<QVSceneNode*>& masks)
{
    for (QVSceneNode* mask : _masks) {
        if (!dynamic_cast<QVImageNode*>(mask))
            throw KWAssertionException("a mask of an element is not an image node");
        masks.push_back(mask);
    }
}

// The node's masks-off flag overrules the single masks: with it set the answer is no, however many
// are enabled.
bool QVElement::hasEnabledMasks() const
{
    if (testNodeFlag(kQVSceneNodeMasksOff))
        return false;
    return std::any_of(_masks.begin(), _masks.end(),
                       [](const QVSceneNode* mask) { return mask && mask->isEnabled(false, true); });
}

// Asks about one moment of the render state, where hasEnabledMasks ignores time. The masks-off
// flag is not looked at here.
bool QVElement::hasActiveMasks(const QVRenderState& state) const
{
    return std::any_of(_masks.begin(), _masks.end(), [&](QVSceneNode* mask) {
        return mask && mask->isActiveAtTime(state.time, false, true, true);
    });
}

// True just for an enabled image mask in stencil mode; the masks-off flag counts as in
// hasEnabledMasks.
bool QVElement::hasStencilMask() const
{
    if (testNodeFlag(kQVSceneNodeMasksOff))
        return false;
    return std::any_of(_masks.begin(), _masks.end(), [](const QVSceneNode* node) {
        const auto* mask = dynamic_cast<const QVImageMask*>(node);
        return mask && mask->isEnabled(false, true) && mask->getStencil();
    });
}

bool QVElement::acceptsShapeMasks() { return !isDescendantOf360Group(); }
bool QVElement::restrictImageMaskToStencil() { return false; }

// Switches off the enabled shape masks and shows one alert per call, however many it finds. It
// does not ask acceptsShapeMasks itself, so a caller must know that shapes are unwanted before
// calling it. During loading it does nothing.
void QVElement::checkMasks()
{
    if (QVScene* scene = getScene())
        if (scene->isLoading())
            return;
    bool alerted = false;
    for (QVSceneNode* mask : _masks) {
        if (!mask || !mask->isEnabled(false, false) || !mask->isMask() || !elfIsShape(mask))
            continue;
        mask->disable(false);
        if (!alerted) {
            alerted = true;
            displayMaskAlert();
        }
    }
}

void QVElement::displayMaskAlert() { displayMaskAlert(QVLocalizedString("Disabled group masks information")); }

void QVElement::displayMaskAlert(const KWString& information)
{
    displayDocumentAlert("Disabled masks title", "Disabled masks OK", information);
}

// The title and button arrive as keys and are localized here, while the information must already
// be localized text. Without a scene, document or window nothing is shown.
void QVElement::displayDocumentAlert(const char* titleKey, const char* okKey, const KWString& information) const
{
    QVScene* scene = getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    QVObjCDocument* window = document ? document->getObjCDocument() : nullptr;
    if (!window)
        return;
    window->showCanvasAlert({{"title", QVLocalizedString(titleKey).toUTF8()},
                             {"ok", QVLocalizedString(okKey).toUTF8()},
                             {"info", information.toUTF8()}});
}

void QVElement::setIsMask()
{
    QVTransformNode::setIsMask();
    // The folder is only taken out of its parent, not destroyed, so clearIsMask can put it back. A
    // second call finds no parent and leaves it alone.
    if (_dropShadowFolder.getParent())
        _dropShadowFolder.getParent()->removeDescendant(&_dropShadowFolder);
    _castsReflection.setFlag(kQVChannelFlagHidden);
}

void QVElement::clearIsMask()
{
    QVTransformNode::clearIsMask();
    // The parent test keeps the folder from being inserted twice; it goes back directly after the
    // blending folder.
    if (!_dropShadowFolder.getParent())
        getPropertiesFolder().insertDescendantAfter(&_dropShadowFolder, &_blendingFolder);
}

QVObjectManipulator* QVElement::getDescendantAtIndex(std::uint32_t index)
{
    // Masks occupy the first rows. With two masks, index 1 is the second mask and index 2 becomes
    // index 0 of the base class.
    const std::uint32_t masks = numberOfMasks();
    if (index < masks) {
        auto at = _masks.begin();
        std::advance(at, index);
        return *at;
    }
    // The rows after the masks are the scene node's, counted from its first.
    return QVTransformNode::getDescendantAtIndex(index - masks);
}

// =============================================================================================
// Frozen footage
// =============================================================================================

void QVElement::setFreezeFootage(QVFootage* footage)
{
    _freezeMedia.setFootage(footage);
    // Removing the footage also clears the key, so no key stays behind for media that is gone.
    if (!footage) {
        _freezeKey = KWHash128();
        return;
    }
    // Freezing comes before hashing, so the key describes the node in the state that freeze leaves
    // it in.
    if (auto* node = dynamic_cast<QVSceneNode*>(getObjectManipulator()))
        node->freeze();
    KWHashWriteStream stream;
    QVObjectList visited;
    _freezeKey = getObjectManipulator()->getStaticHash(stream, visited);
}

QVFootage* QVElement::getFreezeFootage() const { return _freezeMedia.getFootage(); }

CMTime QVElement::globalToFreezeFootageTime(const CMTime& time)
{
    // Turns global time into time within the footage, held between zero and the start of the last
    // frame. With an extent starting at 10 s, footage of 5 s and frames of 1/25 s, 12 s gives 2 s,
    // 9 s gives 0 and 15 s gives 4.96 s.
    CMTime r = time;
    if (getObjectManipulator()->getRootChannel())
        r = KW_CMTimeSaferSubtract(time, getTimeExtent().start);
    QVFootage* footage = getFreezeFootage();
    // Missing footage counts as zero length; a time at or after the start then takes the branch
    // for times past the end and comes out as zero.
    const CMTime d = footage ? footage->getNaturalDuration() : kCMTimeZero;
    if (CMTimeCompare(r, kCMTimeZero) < 0)
        return kCMTimeZero;
    if (CMTimeCompare(r, d) >= 0) {
        // The last frame's start; an element in no scene has no frame
        // length, and a footage of no length gives zero, never less.
        const QVScene* scene = getScene();
        const CMTime frame = scene ? scene->getSettings().getFrameDuration() : kCMTimeZero;
        const CMTime last = KW_CMTimeSaferSubtract(d, frame);
        return CMTimeCompare(last, kCMTimeZero) < 0 ? kCMTimeZero : last;
    }
    return r;
}
