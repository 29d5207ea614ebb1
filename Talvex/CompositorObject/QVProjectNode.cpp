/*
 * Keeps the project's own node in a scene: it holds two build switches, owns an aspect-ratio
 * widget, and lists the scene's published parameters in its object folder without owning them. The
 * widget is created or copied with the node, registered when the node joins a scene, and replaced
 * by the file's widget during a read. Since creating it can fail, the other methods test for null
 * before using it. The reading flag runs from parseBegin() to didFinishLoadingIntoScene() and
 * affects how the node leaves a scene. The drag methods at the end let published channels be
 * reordered, with undo.
 */
#include <Talvex/CompositorObject/QVProjectNode.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/Application/Factories/QVProjectNode_Factory.h>
#include <Talvex/CompositorObject/QVRigWidgetAspectRatio.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/Document/QVPublishSettings.h>
#include <Talvex/Undo/QVPublishSettingsUndo.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryCopy.h>

#include <typeinfo>
#include <vector>

namespace {

constexpr KWUUID kPnAspectRatioWidgetClassID{0x65CB4DC9u, 0xD4504FA2u, 0x81921F5Fu, 0x751FBA06u};

constexpr std::uint32_t kPnAspectRatioFolderID = 100;
constexpr std::uint32_t kPnBuildInEnableID = 101;
constexpr std::uint32_t kPnBuildOutEnableID = 102;
// Not saved (0x8) and hidden (0x2): the widget is written by the node.
constexpr std::uint64_t kPnAspectRatioFolderFlags = 0xA;
// Cleared on the node's root when it is built.
constexpr std::uint64_t kPnRootClearedChannelFlag = 0x80000;
constexpr std::uint32_t kPnRootClearedFoldFlag = 0x20000;

// The tags parseElement() looks for; changing one would leave the widget in existing project files
// unrecognised.
constexpr std::uint32_t kPnWidgetElement = 62;
constexpr std::uint32_t kPnWidgetName = 110;
constexpr std::uint32_t kPnWidgetID = 111;
constexpr std::uint32_t kPnWidgetFactoryID = 113;

// Drag operations and drop positions.
constexpr std::uint32_t kPnDragMove = 0x2;
constexpr std::uint32_t kPnDropOnto = 1;
constexpr std::uint32_t kPnDropBefore = 2;
constexpr std::uint32_t kPnDropAfter = 3;

// Goes through the application when it has its factories, and otherwise straight to the factory
// registry, so that a node can also be made without an application. In that second case the result
// is null when the class has no scene-node factory.
QVSceneNode* pnCreateNodeOfClass(const KWUUID& classID, const KWString& name, std::uint32_t id)
{
    if (theApp && theApp->factories)
        return theApp->createSceneNode(classID, name, id);
    auto* factory = dynamic_cast<QVSceneNodeFactory*>(QVFactories::getInstance().findFactory(classID));
    return factory ? factory->createNode(name, id) : nullptr;
}

} // namespace

// --- Construction ------------------------------------------------------------------------------

QVProjectNode::QVProjectNode(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID),
      _aspectRatioFolder(nullptr, KWString("DAR Subobject"), &getObjectFolder(), kPnAspectRatioFolderID,
                         kPnAspectRatioFolderFlags),
      _buildInEnable(true, QVLocalizedString("Channel Project Build In Enable"), &getObjectFolder(),
                     kPnBuildInEnableID, 0),
      _buildOutEnable(true, QVLocalizedString("Channel Project Build Out Enable"), &getObjectFolder(),
                      kPnBuildOutEnableID, 0)
{
    QVChannelSceneNode* root = getRootChannel();
    root->resetFlag(kPnRootClearedChannelFlag);
    root->resetFoldFlag(kPnRootClearedFoldFlag);
    // Comes after the two flags are cleared, so that the cleared state is what counts as the
    // default.
    root->saveStateAsDefault();
    // The generator must hear of this node's ID before createWidget() draws the widget's ID from
    // it; didCreateCopyForCopyOnWrite() relies on the widget having the higher of the two.
    QVChannelBase::updateIDGenerator(getInstanceID());
    createWidget();
}

// The member channels are copied with a null parent, so they are not yet in the object folder when
// its cloned contents are deleted in the body. They are added by hand afterwards, in the same
// order as in a newly built node.
QVProjectNode::QVProjectNode(QVProjectNode& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags),
      _aspectRatioFolder(source._aspectRatioFolder, nullptr),
      _buildInEnable(source._buildInEnable, nullptr),
      _buildOutEnable(source._buildOutEnable, nullptr),
      _isReading(source._isReading)
{
    // The copied object folder holds clones of the source's children (the
    // published folder among them when the source was in a scene): this
    // node's own members take their places.
    QVChannelFolder& objects = getObjectFolder();
    objects.deleteAllDescendants();
    _aspectRatioFolder.deleteAllDescendants();
    objects.push_back(&_aspectRatioFolder);
    objects.push_back(&_buildInEnable);
    objects.push_back(&_buildOutEnable);
    QVChannelBase::updateIDGenerator(getInstanceID());
    if (QVRigWidgetAspectRatio* widget = source._aspectRatioWidget) {
        // When only 0x20 of the two bits in 0x60 is set, the widget is copied with kQVCopyNewID in
        // place of the caller's flags. With 0x40, with both bits or with neither, it gets the
        // caller's flags unchanged.
        const std::uint32_t widgetFlags = (copyFlags & 0x60) == 0x20 ? kQVCopyNewID : copyFlags;
        _aspectRatioWidget = QVFactoryCopyAs<QVRigWidgetAspectRatio>(widget, widgetFlags);
    }
    if (_aspectRatioWidget)
        adoptWidget();
    else
        createWidget();
}

QVProjectNode::~QVProjectNode()
{
    if (_aspectRatioWidget) {
        // The widget's root channel has to leave the folder before the widget is deleted, or the
        // folder would be left listing a channel that no longer exists.
        _aspectRatioFolder.removeDescendant(_aspectRatioWidget->getRootChannel());
        delete _aspectRatioWidget;
        _aspectRatioWidget = nullptr;
    }
    // The scene owns its published folder: it must not die with this node.
    if (QVChannelFolder* published = publishedFolder())
        getObjectFolder().removeDescendant(published);
}

// Prefers the registered factory, so that the node knows the factory it came from. Without one, or
// if it makes something else, the node is built directly with a null factory.
QVProjectNode* QVProjectNode::create(const KWString& name, std::uint32_t objectID)
{
    if (QVProjectNode_Factory* factory = QVProjectNode_Factory::_instance)
        if (auto* node = dynamic_cast<QVProjectNode*>(factory->createNode(name, objectID)))
            return node;
    return new QVProjectNode(nullptr, name, objectID);
}

void QVProjectNode::createWidget()
{
    QVSceneNode* made =
        pnCreateNodeOfClass(kPnAspectRatioWidgetClassID, QVLocalizedString("Rig Widget Short Desc"), QVChannelBase::nextID());
    _aspectRatioWidget = dynamic_cast<QVRigWidgetAspectRatio*>(made);
    // A node of the wrong class is deleted here, as nobody else holds it, and the project node
    // carries on without a widget.
    if (!_aspectRatioWidget) {
        delete made;
        return;
    }
    adoptWidget();
}

// The steps shared by a created, a copied and a parsed widget: its channels go under the
// aspect-ratio folder and this node becomes its owner. Registering it with a scene is left to the
// caller or to didAddToScene().
void QVProjectNode::adoptWidget()
{
    _aspectRatioWidget->getRootChannel()->setNameUnset(false);
    _aspectRatioFolder.push_front(_aspectRatioWidget->getRootChannel());
    _aspectRatioWidget->setOwner(this);
}

void QVProjectNode::dropWidget()
{
    if (!_aspectRatioWidget)
        return;
    _aspectRatioFolder.removeDescendant(_aspectRatioWidget->getRootChannel());
    // The scene has to forget the widget while the pointer is still valid, so both calls come
    // before the delete. A node outside a scene has nothing to undo here.
    if (QVScene* scene = getScene()) {
        scene->unregisterNode(_aspectRatioWidget);
        scene->removeAllDependencies(_aspectRatioWidget);
    }
    delete _aspectRatioWidget;
    _aspectRatioWidget = nullptr;
}

QVSceneNode& QVProjectNode::operator=(const QVSceneNode& other)
{
    QVSceneNode::operator=(other);
    const auto& source = dynamic_cast<const QVProjectNode&>(other);
    _isReading = source._isReading;
    // Assigns into the existing widget, so pointers to it and its registration in the scene stay
    // valid. If only the source lacks a widget, this node keeps its own as it is.
    if (_aspectRatioWidget && source._aspectRatioWidget)
        static_cast<QVSceneNode&>(*_aspectRatioWidget) = *source._aspectRatioWidget;
    else if (!_aspectRatioWidget)
        createWidget();
    return *this;
}

// --- Scene-node operations ---------------------------------------------------------------------

bool QVProjectNode::canHaveEffects() { return false; }
bool QVProjectNode::canHaveBehaviors() { return false; }
bool QVProjectNode::canDelete() const { return false; }
bool QVProjectNode::canCopy() const { return false; }

// Asks the scene afresh each time and stores no pointer; null when the node is in no scene or the
// scene has no publish settings.
QVChannelFolder* QVProjectNode::publishedFolder() const
{
    QVScene* scene = getScene();
    QVPublishSettings* settings = scene ? scene->getPublishSettings() : nullptr;
    return settings ? settings->getPublishedFolder() : nullptr;
}

bool QVProjectNode::isPublishedChannel(const QVChannelBase* channel) const
{
    const QVChannelFolder* published = publishedFolder();
    return channel && published && channel->isDescendantOf(published);
}

void QVProjectNode::didAddToScene(QVScene* scene)
{
    if (!scene)
        return;
    // The folder is only listed here, not taken over: willRemoveFromScene() and the destructor
    // both take it out again before this node's folder can delete it.
    if (QVPublishSettings* settings = scene->getPublishSettings())
        if (QVChannelFolder* published = settings->getPublishedFolder())
            getObjectFolder().push_back(published);
    if (_aspectRatioWidget)
        scene->registerNode(_aspectRatioWidget);
}

void QVProjectNode::willRemoveFromScene(QVScene* scene)
{
    if (!scene)
        return;
    // The folder is the scene's: listed here it would die with this node.
    if (QVPublishSettings* settings = scene->getPublishSettings())
        if (QVChannelFolder* published = settings->getPublishedFolder())
            getObjectFolder().removeDescendant(published);
    // While a file is read the widget stays registered; but a scene torn down
    // before its read finished must not keep the widget in its map once this
    // node (and with it the widget) is gone.
    if ((!_isReading || scene->isBeingDestroyed()) && _aspectRatioWidget)
        scene->unregisterNode(_aspectRatioWidget);
}

void QVProjectNode::didFinishLoadingIntoScene()
{
    QVSceneNode::didFinishLoadingIntoScene();
    if (_aspectRatioWidget)
        _aspectRatioWidget->didFinishLoadingIntoScene();
    // Ends the period begun in parseBegin(); from here on, removing the node from a scene also
    // unregisters its widget.
    _isReading = false;
}

void QVProjectNode::didFinishLoadingIntoPlexaEffect()
{
    QVSceneNode::didFinishLoadingIntoPlexaEffect();
    if (_aspectRatioWidget)
        _aspectRatioWidget->didFinishLoadingIntoPlexaEffect();
}

// Keeps the widget's ID above the node's. With node 50 and widget 60 nothing happens; with node 70
// and widget 60, or with equal IDs, the generator is told of the node's ID and the widget takes
// the next one.
void QVProjectNode::didCreateCopyForCopyOnWrite()
{
    if (!_aspectRatioWidget || getInstanceID() < _aspectRatioWidget->getInstanceID())
        return;
    QVChannelBase::updateIDGenerator(getInstanceID());
    _aspectRatioWidget->getRootChannel()->setID(QVChannelBase::nextID());
}

// --- Project file ------------------------------------------------------------------------------

void QVProjectNode::writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c)
{
    // The widget is written ahead of the node's own body, in the node's scope, which is where
    // parseElement() expects to find it. The scope is popped before the base class writes, so that
    // its elements are not written in this one.
    if (b && _aspectRatioWidget && !_aspectRatioWidget->getRootChannel()->testFlag(kQVChannelFlagNotSaved)) {
        stream.pushScope(QVProjectNodeScope);
        _aspectRatioWidget->writeHeader(stream, false);
        _aspectRatioWidget->writeBody(stream, false, true, true);
        stream.endElement();
        stream.popScope();
    }
    QVSceneNode::writeBody(stream, a, b, c);
}

void QVProjectNode::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag)
{
    QVSceneNode::markFactoriesForSerialization(stream, flag);
    // The widget is not an ordinary child in the file, so its factories have to be marked from
    // here; reading it back depends on its factory ID being resolved.
    if (_aspectRatioWidget)
        _aspectRatioWidget->markFactoriesForSerialization(stream, flag);
}

bool QVProjectNode::parseBegin(KWSerializerReadStream& stream)
{
    // The widget made by the constructor gives way to the one in the file, which parseElement()
    // creates with its saved ID and name.
    dropWidget();
    _isReading = true;
    stream.pushScope(QVProjectNodeScope);
    return QVSceneNode::parseBegin(stream);
}

bool QVProjectNode::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    // Both scope and tag have to match, because the same tag number can mean something else in
    // another scope.
    if (element.getScopeTable() == QVProjectNodeScope && element.getTag() == kPnWidgetElement) {
        std::uint32_t factoryID = 0;
        std::uint32_t id = 0;
        KWString name;
        stream.getAttributeAsUInt32(element, kPnWidgetFactoryID, factoryID);
        stream.getAttributeAsUInt32(element, kPnWidgetID, id);
        stream.getAttributeAsString(element, kPnWidgetName, name);
        // During a read the node may not be in a scene yet; the scene being read then takes the
        // note about a skipped element.
        QVScene* scene = getScene() ? getScene() : QVScene::getSceneBeingRead();
        auto* factory = dynamic_cast<QVSceneNodeFactory*>(QVFactories::getInstance().lookupFactory(factoryID));
        QVSceneNode* made = factory ? factory->createNode(name, id) : nullptr;
        auto* widget = dynamic_cast<QVRigWidgetAspectRatio*>(made);
        if (!widget) {
            // Nothing reads the element then: its content must not reach the
            // project node's own channels.
            delete made;
            if (scene)
                scene->noteSkippedElement(
                    element.getLineNumber(),
                    KWString::ssprintf("the project's widget \"%s\" was dropped: factory %u %s", name.toUTF8().c_str(),
                                       factoryID,
                                       !factory ? "is not a known scene-node factory"
                                       : made   ? "makes no aspect-ratio widget"
                                                : "made none"),
                    !factory);
            stream.skip();
            // True although no widget was made: the element has been dealt with, and the base
            // class must not try it as well.
            return true;
        }
        // A second widget element replaces the first.
        dropWidget();
        _aspectRatioWidget = widget;
        adoptWidget();
        // Only for a node already in its scene. Otherwise didAddToScene() registers the widget
        // when the node is added.
        if (QVScene* own = getScene()) {
            own->registerNode(widget);
            own->addAllDependencies(widget);
        }
        // From here the widget itself receives the content of its element.
        stream.pushHandler(widget);
        return true;
    }
    return QVSceneNode::parseElement(stream, element);
}

bool QVProjectNode::parseEnd(KWSerializerReadStream& stream) { return QVSceneNode::parseEnd(stream); }

// --- Reordering published parameters -----------------------------------------------------------------

std::uint32_t QVProjectNode::getSourceOperationMask(QVChannelBase* channel, bool flag)
{
    // Published channels can only be moved, whatever the flag says; any other channel gets the
    // base class's answer.
    if (isPublishedChannel(channel))
        return kPnDragMove;
    return QVSceneNode::getSourceOperationMask(channel, flag);
}

bool QVProjectNode::allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowed,
                              std::uint32_t* operation, std::uint32_t* position, std::uint32_t)
{
    std::uint32_t op = 0;
    auto* channel = dynamic_cast<QVChannelBase*>(source);
    // Never onto or into the dragged channel itself: the tree would loop.
    const bool intoItself = channel && target && (target == channel || target->isDescendantOf(channel));
    if (channel && target && position && isPublishedChannel(channel) && !intoItself) {
        // A drop beside a target is accepted for any kind of channel, but a drop onto one needs a
        // real folder, as a compound channel's children are its own components. The result is also
        // limited by what the caller allows: allowed 0x3 gives 0x2, while allowed 0x1 gives 0 and
        // so a refusal.
        if (*position == kPnDropBefore || *position == kPnDropAfter)
            op = allowed & kPnDragMove;
        else if (*position == kPnDropOnto && target->testFlag(kQVChannelFlagFolder) && !target->isCompoundChannel())
            op = allowed & kPnDragMove;
    }
    // Written on refusal too, so the caller reads 0 and not a leftover value.
    if (operation)
        *operation = op;
    return op != 0;
}

bool QVProjectNode::prepareForDragOperation(QVPasteList*, QVChannelBase*, std::uint32_t, std::uint32_t)
{
    return true;
}

bool QVProjectNode::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t,
                                         std::uint32_t position, std::uint32_t, std::uint32_t, const CMTime&)
{
    auto* channel = dynamic_cast<QVChannelBase*>(source);
    if (!channel || !target)
        return false;
    // The same loop check as in allowDrag(), repeated because this method does not depend on that
    // one having been called first.
    if (target == channel || target->isDescendantOf(channel))
        return false;
    QVScene* scene = getScene();
    // The undo step is built from the settings before the channel moves, so that it holds the old
    // order. Without a document the move goes ahead with no undo.
    if (QVDocument* document = scene ? scene->getDocument() : nullptr)
        if (QVPublishSettings* settings = scene->getPublishSettings())
            document->addToUndo(new QVPublishSettingsUndo(*settings),
                                QVLocalizedString("Undo Publish Reorder Channel"));
    QVChannelFolder* from = channel->getParent();
    switch (position) {
    case kPnDropOnto: {
        auto* folder = dynamic_cast<QVChannelFolder*>(target);
        if (!folder || !target->testFlag(kQVChannelFlagFolder))
            return false;
        if (from)
            from->removeDescendant(channel);
        // A channel dropped onto a folder becomes its first child.
        folder->push_front(channel);
        return true;
    }
    case kPnDropBefore:
    case kPnDropAfter: {
        QVChannelFolder* to = target->getParent();
        if (!to)
            return false;
        // The channel leaves its old place first, so it is never listed twice. The target channel,
        // not an index, marks the new place, so this also works within one folder: moving A after
        // C in A, B, C leaves B, C and then gives B, C, A.
        if (from)
            from->removeDescendant(channel);
        if (position == kPnDropBefore)
            to->insertDescendantBefore(channel, target);
        else
            to->insertDescendantAfter(channel, target);
        return true;
    }
    default: return false;
    }
}
