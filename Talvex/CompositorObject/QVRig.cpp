#include <Talvex/CompositorObject/QVRig.h>

#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactories.h>

#include <algorithm>
#include <iterator>

namespace {

constexpr std::uint32_t kWidgetsFolderFlags = 2;

// The rig's body: "scenenode" with "factoryID", "name" and "id".
constexpr std::uint32_t kSceneNodeElement = 62;
constexpr std::uint32_t kFactoryIDAttribute = 113;
constexpr std::uint32_t kNameAttribute = 110;
constexpr std::uint32_t kIDAttribute = 111;

// Flag 64 of a read widget's root channel (its name was never set) is
// cleared: the name came from the file.
constexpr std::uint64_t kReadRootFlagCleared = kQVChannelFlagNameUnset;

} // namespace

QVRig::QVRig(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
    getRootChannel()->resetFlag(kQVChannelFlagNonMaskRoot);
    adoptWidgetsFolder();
}

QVRig::QVRig(const QVRig& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags)
{
    adoptWidgetsFolder();
    // The node's copy cloned the widgets' root channels as plain channels:
    // the widget copies bring their own.
    _widgetsFolder->deleteAllDescendants();
    if (copyFlags & 1u)
        return;
    const QVSceneNodeList& widgets = source.descendantList();
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
        QVFactory* factory = (*it)->getFactory();
        auto* nodeFactory = dynamic_cast<QVSceneNodeFactory*>(factory);
        QVSceneNode* copy = nodeFactory ? nodeFactory->createNodeCopy(*it, copyFlags) : nullptr;
        auto* widget = dynamic_cast<QVRigWidget*>(copy);
        if (!widget) {
            delete copy;
            continue;
        }
        addDescendantAfter(widget, nullptr);
    }
}

QVRig::~QVRig()
{
    QVSceneNodeList& widgets = descendantList();
    while (!widgets.empty()) {
        QVSceneNode* widget = widgets.front();
        widgets.pop_front();
        if (!widget)
            continue;
        _widgetsFolder->removeDescendant(widget->getRootChannel());
        widget->setOwner(nullptr);
        if (QVScene* scene = getScene()) {
            scene->unregisterNode(widget);
            scene->removeAllDependencies(widget);
        }
        delete widget;
    }
}

void QVRig::adoptWidgetsFolder()
{
    QVChannelFolder* root = getRootChannel();
    _widgetsFolder = dynamic_cast<QVChannelFolder*>(root->getChildWithID(kWidgetsFolderID));
    if (!_widgetsFolder) {
        _widgetsFolder = new QVChannelFolder(nullptr, KWString("Channel Widgets"), root, kWidgetsFolderID, 0);
        _widgetsFolder->setFoldFlags(kWidgetsFolderFlags);
    }
}

void QVRig::attachWidget(QVSceneNode* node)
{
    node->setOwner(this);
    if (QVScene* scene = getScene()) {
        node->setScene(scene);
        scene->registerNode(node);
        scene->addAllDependencies(node);
    }
    dirty();
}

void QVRig::addWidget(QVRigWidget* widget)
{
    if (!widget)
        return;
    _widgetsFolder->push_front(widget->getRootChannel());
    placeInList(descendantList(), descendantList().begin(), widget);
    attachWidget(widget);
}

void QVRig::getWidgetChannels(std::vector<QVChannelBase*>& channels) const
{
    for (QVChannelBase* child : _widgetsFolder->getChildren())
        channels.push_back(child);
}

void QVRig::getRiggedObjectIDs(std::set<std::uint32_t>& ids) const
{
    for (QVSceneNode* node : descendantList())
        if (auto* widget = dynamic_cast<QVRigWidget*>(node))
            for (QVRigBehavior* behavior : widget->getRigBehaviors())
                if (QVObjectManipulator* object = behavior->getAffectedObject())
                    ids.insert(object->getObjectID());
}

bool QVRig::hasDescendant(const QVSceneNode* node) const
{
    const QVSceneNodeList& widgets = descendantList();
    return node && std::find(widgets.begin(), widgets.end(), node) != widgets.end();
}

QVObjectManipulator* QVRig::getDescendantAtIndex(std::uint32_t index)
{
    QVSceneNodeList& widgets = descendantList();
    if (index >= widgets.size())
        return nullptr;
    return *std::next(widgets.begin(), index);
}

void QVRig::addDescendantAfter(QVSceneNode* node, QVSceneNode* anchor)
{
    if (!dynamic_cast<QVRigWidget*>(node))
        return;
    QVSceneNodeList& widgets = descendantList();
    auto at = std::find(widgets.begin(), widgets.end(), anchor);
    const bool anchorIsWidget = anchor && at != widgets.end();
    placeInList(widgets, anchorIsWidget ? std::next(at) : widgets.begin(), node);
    if (anchorIsWidget)
        _widgetsFolder->insertDescendantAfter(node->getRootChannel(), anchor->getRootChannel());
    else
        _widgetsFolder->push_front(node->getRootChannel());
    attachWidget(node);
}

void QVRig::addDescendantBefore(QVSceneNode* node, QVSceneNode* anchor)
{
    if (!dynamic_cast<QVRigWidget*>(node))
        return;
    QVSceneNodeList& widgets = descendantList();
    auto at = std::find(widgets.begin(), widgets.end(), anchor);
    const bool anchorIsWidget = anchor && at != widgets.end();
    placeInList(widgets, anchorIsWidget ? at : widgets.end(), node);
    if (anchor)
        _widgetsFolder->insertDescendantBefore(node->getRootChannel(), anchor->getRootChannel());
    else
        _widgetsFolder->push_back(node->getRootChannel());
    attachWidget(node);
}

void QVRig::removeDescendant(QVSceneNode* node)
{
    if (!node)
        return;
    QVSceneNodeList& widgets = descendantList();
    if (auto at = std::find(widgets.begin(), widgets.end(), node); at != widgets.end()) {
        node->setOwner(nullptr);
        widgets.erase(at);
        node->setListPosition(QVSceneNodeList::iterator{});
        dirty();
        if (QVScene* scene = getScene()) {
            scene->unregisterNode(node);
            scene->removeAllDependencies(node);
        }
    }
    _widgetsFolder->removeDescendant(node->getRootChannel());
}

void QVRig::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    if (flag2) {
        stream.pushScope(QVRigScope);
        for (QVSceneNode* widget : descendantList()) {
            if (!widget || widget->getRootChannel()->testFlag(kQVChannelFlagNotSaved))
                continue;
            widget->writeHeader(stream, false);
            widget->writeBody(stream, false, true, true);
            stream.endElement();
        }
        stream.popScope();
    }
    QVSceneNode::writeBody(stream, flag1, flag2, flag3);
}

bool QVRig::parseBegin(KWSerializerReadStream& stream)
{
    const bool begun = QVSceneNode::parseBegin(stream);
    stream.pushScope(QVRigScope);
    return begun;
}

bool QVRig::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getScopeTable() != QVRigScope || element.getTag() != kSceneNodeElement)
        return QVSceneNode::parseElement(stream, element);
    std::uint32_t factoryID = 0;
    std::uint32_t id = 0;
    KWString name;
    stream.getAttributeAsUInt32(element, kFactoryIDAttribute, factoryID);
    stream.getAttributeAsString(element, kNameAttribute, name);
    stream.getAttributeAsUInt32(element, kIDAttribute, id);
    if (!QVScene::admitObjectRead(stream))
        return true;
    auto* factory = dynamic_cast<QVSceneNodeFactory*>(QVFactories::getInstance().lookupFactory(factoryID));
    QVSceneNode* node = factory ? factory->createNode(name, id) : nullptr;
    auto* widget = dynamic_cast<QVRigWidget*>(node);
    if (!widget) {
        // A rig holds rig widgets only.
        delete node;
        stream.skip();
        return true;
    }
    widget->getRootChannel()->setID(id);
    placeInList(descendantList(), descendantList().end(), widget);
    _widgetsFolder->push_back(widget->getRootChannel());
    widget->getRootChannel()->resetFlag(kReadRootFlagCleared);
    attachWidget(widget);
    stream.pushHandler(widget);
    return true;
}
