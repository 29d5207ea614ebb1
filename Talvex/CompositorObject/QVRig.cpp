/*
 * Keeps a rig's widgets in two parallel orders, the node list and the folder that holds their root
 * channels, and changes both together. Widgets come from the user, a copy, a file or a drag, and
 * each of these paths goes through attachWidget, which joins the node and adds its scene
 * dependencies; removeDescendant undoes this. A drag takes three steps: allowDrag chooses the
 * operation and the pending widget kind, prepareForDragOperation sorts the items into a widget or
 * a channel drop and resets the counter, and performDragOperation then runs once per item.
 */
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVSceneTreeLock.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/Undo/QVPasteEntry.h>
#include <Talvex/Undo/QVPasteList.h>
#include <Talvex/Undo/QVUndoAction.h>
#include <Talvex/CompositorObject/QVRigDropMenuTarget.h>
#include <Talvex/Document/DragManager/QVDragManager.h>
#include <Talvex/Document/DragManager/QVDropTargetInfo.h>

#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCompoundChannel.h>
#include <paramlink/QVFactories.h>

#include <algorithm>
#include <any>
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

// Copy flag: the copies keep their names.
constexpr std::uint32_t kRigCopyKeepNames = 8;

// Document notifications.
constexpr std::uint32_t kRigNotifyStructure = 16;
// Contains the bit of kRigNotifyStructure: 48 is 32 + 16.
constexpr std::uint32_t kRigNotifySelectionAndStructure = 48;

// Drop positions of the drag protocol.
constexpr std::uint32_t kRigDropOnto = 1;
constexpr std::uint32_t kRigDropBefore = 2;
constexpr std::uint32_t kRigDropAfter = 3;

// Null while the node is in no scene, so callers test the result before they post notifications or
// open undo groups.
QVDocument* rigDocumentOf(const QVSceneNode& node)
{
    QVScene* scene = node.getScene();
    return scene ? scene->getDocument() : nullptr;
}

// Records the usage of a feature; usage logs never leave the machine and
// there is no local log yet, so this records nothing.
void rigLogFeatureUsage(const char* /*feature*/, const char* /*item*/) {}

} // namespace

QVRig::QVRig(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVSceneNode(factory, name, objectID)
{
    getRootChannel()->resetFlag(kQVChannelFlagNonMaskRoot);
    adoptWidgetsFolder();
}

// The base copy has already cloned the root channel with its children, so adoptWidgetsFolder finds
// the cloned folder by its ID. The folder is then emptied and refilled from real widget copies,
// which keeps folder and node list in step.
QVRig::QVRig(const QVRig& source, std::uint32_t copyFlags)
    : QVSceneNode(source, copyFlags)
{
    adoptWidgetsFolder();
    // The node's copy cloned the widgets' root channels as plain channels:
    // the widget copies bring their own.
    _widgetsFolder->deleteAllDescendants();
    // With bit 1 set the copy stays without widgets: the folder is empty and so is the list.
    if (copyFlags & 1u)
        return;
    const QVSceneNodeList& widgets = source.descendantList();
    // Walks backwards because each copy is put at the front. For a source of A, B, C the copies go
    // in as C, then B, then A, and the result reads A, B, C again.
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
        QVFactory* factory = (*it)->getFactory();
        auto* nodeFactory = dynamic_cast<QVSceneNodeFactory*>(factory);
        QVSceneNode* copy = nodeFactory ? nodeFactory->createNodeCopy(*it, copyFlags) : nullptr;
        auto* widget = dynamic_cast<QVRigWidget*>(copy);
        // Covers a factory of another type, a failed copy and a copy that is no rig widget. The
        // delete is harmless when copy is null.
        if (!widget) {
            delete copy;
            continue;
        }
        // A copy made for the user is told apart by its name; the copies
        // of undo and of a swap keep theirs.
        if (!(copyFlags & kRigCopyKeepNames)) {
            widget->appendCopyToName();
            widget->getRootChannel()->setNameUnset(true);
        }
        addDescendantAfter(widget, nullptr);
    }
}

// The rig owns its widgets. Each one leaves the list first, then the folder, its owner and the
// scene, and is deleted last, so that none of these still points to it when it goes.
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

// Looks the folder up by ID before making one, so a root channel that already has it, as after a
// copy, does not get a second. Both constructors call this before anything else uses
// _widgetsFolder, which the other methods dereference without a test.
void QVRig::adoptWidgetsFolder()
{
    QVChannelFolder* root = getRootChannel();
    _widgetsFolder = dynamic_cast<QVChannelFolder*>(root->getChildWithID(kWidgetsFolderID));
    if (!_widgetsFolder) {
        _widgetsFolder = new QVChannelFolder(nullptr, KWString("Channel Widgets"), root, kWidgetsFolderID, 0);
        _widgetsFolder->setFoldFlags(kWidgetsFolderFlags);
    }
}

// Common path for every widget that enters the rig. The caller's place function must insert the
// node in the list and its root channel in the folder at matching positions. The callers' lambdas
// capture local variables by reference, so place may only run before this call returns. Without a
// scene no dependencies are added, but the rig is still marked dirty.
void QVRig::attachWidget(QVSceneNode* node, const std::function<void()>& place)
{
    if (QVScene* scene = joinNode(node, place))
        scene->addAllDependencies(node);
    dirty();
}

QVRig* QVRig::AddNewRigToDocument(QVDocument* document)
{
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene || !theApp)
        return nullptr;
    QVSceneNode* node = theApp->createSceneNode(qvChanRefClassID::kRig, QVLocalizedString("Rig Name"),
                                                QVChannelBase::nextID());
    auto* rig = dynamic_cast<QVRig*>(node);
    // The factory may return null or a node of another type; the latter is deleted here because
    // nothing else holds it yet.
    if (!rig) {
        delete node;
        return nullptr;
    }
    // The rig joins the scene before it is selected and before its addition is recorded for undo.
    rig->addToDocument(document);
    scene->selectObject(rig, false, false);
    rig->addToUndo(QVLocalizedString("Undo Add Rig"), kQVUndoAddition);
    document->postNotification(kRigNotifySelectionAndStructure);
    return rig;
}

// Puts the new rig in front of the first other rig among the root nodes. With roots P, R1, R2 it
// goes between P and R1; with no other rig, addRootNode chooses the place.
void QVRig::addToDocument(QVDocument* document)
{
    QVScene* scene = document ? document->getScene() : nullptr;
    if (!scene)
        return;
    QVSceneNode* frontmost = nullptr;
    for (QVSceneNode* node : scene->getRootNodes())
        if (node != this && dynamic_cast<QVRig*>(node)) {
            frontmost = node;
            break;
        }
    if (frontmost)
        scene->addRootNodeBefore(this, frontmost);
    else
        scene->addRootNode(this);
}

// Returns null for an unknown kind before anything is created. The widget is attached through
// addWidget, at the front, before the undo entry is made. performDragOperation relies on that
// front position to find the widget again.
QVRigWidget* QVRig::createWidget(std::uint32_t kind)
{
    const char* key = nullptr;
    const char* item = nullptr;
    switch (kind) {
    case QVRigWidget::kCheckbox: key = "Widget Type Checkbox", item = "Rig Checkbox"; break;
    case QVRigWidget::kPopUp: key = "Widget Type Pop Up", item = "Rig Pop-Up"; break;
    case QVRigWidget::kSlider: key = "Widget Type Slider", item = "Rig Slider"; break;
    case QVRigWidget::kAspectRatio: key = "Widget Type Aspect Ratio"; break;
    default: return nullptr;
    }
    QVRigWidget* widget = QVRigWidget::create(QVLocalizedString(key), kind, 0);
    if (!widget)
        return nullptr;
    addWidget(widget);
    widget->addToUndo(QVLocalizedString("Undo Add Widget to Rig"), kQVUndoAddition);
    rigLogFeatureUsage("Rig", item);
    return widget;
}

QVRigWidget* QVRig::addChannelToNewWidget(QVChannelBase* channel, std::uint32_t kind)
{
    QVScene* scene = getScene();
    QVDocument* document = rigDocumentOf(*this);
    if (!scene || !document || !channel)
        return nullptr;
    // The group joins the new widget's undo entry and whatever addChannel records into one undo
    // step. It is closed below even when no widget could be made, so every begin has its end.
    document->beginUndoGroup(QVLocalizedString("Undo Add Widget to Rig"));
    QVRigWidget* widget = createWidget(kind);
    if (widget) {
        widget->addChannel(channel, nullptr);
        dirty();
        scene->selectObject(widget, false, false);
        document->postNotification(kRigNotifySelectionAndStructure);
    }
    document->endUndoGroup();
    return widget;
}

// Maps a drop target, which arrives as a channel, back to the widget it stands for. Null means
// that the target is not the root channel of a widget in this rig.
QVRigWidget* QVRig::widgetWithRoot(const QVChannelBase* channel) const
{
    for (QVSceneNode* node : descendantList())
        if (node && node->getRootChannel() == channel)
            return dynamic_cast<QVRigWidget*>(node);
    return nullptr;
}

// Returning true means the rig has dealt with the question, not that the drop is accepted:
// acceptance is the value left in operation. Bits that the caller does not list in allowed are
// masked out, so a wanted operation can still come out as 0.
bool QVRig::allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowed,
                      std::uint32_t* operation, std::uint32_t* position, std::uint32_t itemCount)
{
    auto setOperation = [operation](std::uint32_t value) {
        if (operation)
            *operation = value;
    };
    // Starts from refusal, so each early return below that sets nothing refuses the drop.
    setOperation(0);
    auto* channel = dynamic_cast<QVChannelBase*>(source);
    auto* dragged = dynamic_cast<QVRigWidget*>(source);
    if (channel && target == getRootChannel()) {
        // A channel is taken only when dropped onto the rig itself and when it can be rigged;
        // before and after positions leave the operation at 0.
        if (position && *position == kRigDropOnto && QVRigWidget::CanRigChannel(channel)) {
            // Remembered for performDragOperation, which creates a widget of this kind for the
            // first dropped item.
            _pendingWidgetKind = QVRigWidget::kSlider;
            setOperation(allowed & 1u);
            *position = kRigDropOnto;
        }
        return true;
    }
    if (!dragged)
        return QVSceneNode::allowDrag(source, target, allowed, operation, position, itemCount);
    // The widget is already in this rig, so dropping it on the rig's own root has nothing to
    // change.
    if (hasDescendant(dragged) && target == getRootChannel())
        return true;
    if (dragged->getScene() && getScene() && dragged->getScene() != getScene())
        return true;
    // An index of -1 means not found: the target is then not a widget's root channel, or the
    // dragged widget belongs to another rig.
    int targetIndex = -1;
    int draggedIndex = -1;
    int index = 0;
    for (QVSceneNode* node : descendantList()) {
        if (node && node->getRootChannel() == target)
            targetIndex = index;
        if (node == dragged)
            draggedIndex = index;
        ++index;
    }
    // A reorder inside this rig asks for bit 2. In the list A, B, C, dragging A (0) over C (2)
    // gives the position after, for B, C, A; dragging C over A gives before, for C, A, B.
    if (targetIndex >= 0 && draggedIndex >= 0 && targetIndex != draggedIndex) {
        setOperation(allowed & 2u);
        if (position)
            *position = targetIndex > draggedIndex ? kRigDropAfter : kRigDropBefore;
    } else if (targetIndex >= 0 || target == getRootChannel()) {
        // A widget from outside this rig, dropped on its root or on one of its widgets, gets bit 1
        // instead of the reorder's bit 2.
        setOperation(allowed & 1u);
    }
    return true;
}

// Must run before the first performDragOperation of a drag, since it resets the counter and sets
// the two flags that choose the branch there. One item of another type is enough to clear a flag,
// so a mix of widgets and channels falls through to the base class.
bool QVRig::prepareForDragOperation(QVPasteList* list, QVChannelBase* target, std::uint32_t a, std::uint32_t b)
{
    _dropCounter = 0;
    _channelDropPending = false;
    _widgetDropPending = true;
    if (list)
        for (const auto& entry : list->getMainList())
            if (!dynamic_cast<QVRigWidget*>(entry ? entry->getInstance() : nullptr))
                _widgetDropPending = false;
    if (_widgetDropPending)
        return true;
    // Channels make a new widget only when the target is the rig's root and every main entry is a
    // plain or compound channel.
    if (target == getRootChannel() && list) {
        _channelDropPending = true;
        for (const auto& entry : list->getMainList()) {
            QVFactoryBase* object = entry ? entry->getInstance() : nullptr;
            if (!dynamic_cast<QVChannel*>(object) && !dynamic_cast<QVCompoundChannel*>(object))
                _channelDropPending = false;
        }
    }
    if (_channelDropPending || _widgetDropPending)
        return true;
    return QVSceneNode::prepareForDragOperation(list, target, a, b);
}

// Called once per dropped item, with _dropCounter carried between the calls. Work for the whole
// drag, such as the notification and the closing of the undo group, waits until the counter
// reaches itemCount, so itemCount has to match the number of calls.
bool QVRig::performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t operation,
                                 std::uint32_t position, std::uint32_t itemCount, std::uint32_t flags,
                                 const CMTime& t)
{
    QVScene* scene = getScene();
    QVDocument* document = rigDocumentOf(*this);
    auto* channel = dynamic_cast<QVChannelBase*>(source);
    auto* widget = dynamic_cast<QVRigWidget*>(source);
    if (_channelDropPending && channel) {
        QVRigWidget* rigging = nullptr;
        // The first channel opens the undo group and creates the widget; the later ones find that
        // widget at the front of the list. Three dropped channels thus end in one widget and one
        // undo group, which closes on the third call.
        if (_dropCounter == 0) {
            if (document)
                document->beginUndoGroup(QVLocalizedString("Undo Add Widget to Rig"));
            rigging = createWidget(_pendingWidgetKind);
        } else if (!descendantList().empty()) {
            rigging = dynamic_cast<QVRigWidget*>(descendantList().front());
        }
        if (rigging)
            rigging->addChannel(channel, nullptr);
        if (++_dropCounter >= itemCount) {
            dirty();
            if (scene && document) {
                if (rigging)
                    scene->selectObject(rigging, false, false);
                document->postNotification(kRigNotifySelectionAndStructure);
            }
            if (document)
                document->endUndoGroup();
        }
        return true;
    }
    if (_widgetDropPending && widget) {
        QVRigWidget* targetWidget = widgetWithRoot(target);
        // The anchor is looked up before the dragged widget leaves the list.
        QVRigWidget* anchor = nullptr;
        if (targetWidget) {
            if (position == kRigDropAfter) {
                anchor = targetWidget;
            } else {
                // Dropping before a widget is turned into dropping after its predecessor, skipping
                // the dragged widget because it is about to leave the list. In A, B, C, dragging C
                // before B gives the anchor A and the order A, C, B. No predecessor leaves the
                // anchor null, which means the front.
                QVSceneNode* before = nullptr;
                for (QVSceneNode* node : descendantList()) {
                    if (node == targetWidget)
                        break;
                    if (node != widget)
                        before = node;
                }
                anchor = dynamic_cast<QVRigWidget*>(before);
            }
        }
        if (anchor == widget)
            anchor = nullptr;
        // The undo entry is made while the widget is still in its old place; only then does its
        // parent let go of it.
        if (QVSceneNode* parent = widget->getParent()) {
            if (_dropCounter == 0)
                widget->addToUndo(QVLocalizedString("Undo Reorder"), kQVUndoMove);
            parent->removeDescendant(widget);
        } else {
            // A widget without a parent has no old place to record, so the entry is made on the
            // rig instead.
            addToUndo(QVLocalizedString("Undo Drop"), kQVUndoMove);
        }
        if (targetWidget && !anchor && position != kRigDropAfter) {
            // Before the first widget: the front of the list and the folder.
            addDescendantAfter(widget, nullptr);
        } else {
            addDescendantAfter(widget, anchor);
        }
        if (++_dropCounter >= itemCount) {
            dirty();
            if (document)
                document->postNotification(kRigNotifyStructure);
        }
        return true;
    }
    return QVSceneNode::performDragOperation(source, target, operation, position, itemCount, flags, t);
}

void QVRig::addWidget(QVRigWidget* widget)
{
    if (!widget)
        return;
    attachWidget(widget, [&] {
        _widgetsFolder->push_front(widget->getRootChannel());
        placeInList(descendantList(), descendantList().begin(), widget);
    });
}

void QVRig::getWidgetChannels(std::vector<QVChannelBase*>& channels) const
{
    for (QVChannelBase* child : _widgetsFolder->getChildren())
        channels.push_back(child);
}

// The set merges duplicates: two widgets whose behaviors affect the same object add its ID once.
// Behaviors without an affected object are passed over.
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

// Steps through the list from the front, index 0 being the first widget, and gives null for an
// index at or past the size.
QVObjectManipulator* QVRig::getDescendantAtIndex(std::uint32_t index)
{
    QVSceneNodeList& widgets = descendantList();
    if (index >= widgets.size())
        return nullptr;
    return *std::next(widgets.begin(), index);
}

// Ignores nodes that are not rig widgets. An anchor that is null or not in this rig means the
// front, in both the list and the folder; the copy constructor and performDragOperation depend on
// this.
void QVRig::addDescendantAfter(QVSceneNode* node, QVSceneNode* anchor)
{
    if (!dynamic_cast<QVRigWidget*>(node))
        return;
    QVSceneNodeList& widgets = descendantList();
    auto at = std::find(widgets.begin(), widgets.end(), anchor);
    const bool anchorIsWidget = anchor && at != widgets.end();
    attachWidget(node, [&] {
        placeInList(widgets, anchorIsWidget ? std::next(at) : widgets.begin(), node);
        if (anchorIsWidget)
            _widgetsFolder->insertDescendantAfter(node->getRootChannel(), anchor->getRootChannel());
        else
            _widgetsFolder->push_front(node->getRootChannel());
    });
}

// With a null anchor the widget goes to the end of the list and the folder, the opposite of
// addDescendantAfter, which then uses the front.
void QVRig::addDescendantBefore(QVSceneNode* node, QVSceneNode* anchor)
{
    if (!dynamic_cast<QVRigWidget*>(node))
        return;
    QVSceneNodeList& widgets = descendantList();
    auto at = std::find(widgets.begin(), widgets.end(), anchor);
    const bool anchorIsWidget = anchor && at != widgets.end();
    attachWidget(node, [&] {
        placeInList(widgets, anchorIsWidget ? at : widgets.end(), node);
        if (anchor)
            _widgetsFolder->insertDescendantBefore(node->getRootChannel(), anchor->getRootChannel());
        else
            _widgetsFolder->push_back(node->getRootChannel());
    });
}

// Detaches the node without deleting it, so the caller must keep it, as performDragOperation does
// when it adds the widget again.
void QVRig::removeDescendant(QVSceneNode* node)
{
    if (!node)
        return;
    QVSceneNodeList& widgets = descendantList();
    if (auto at = std::find(widgets.begin(), widgets.end(), node); at != widgets.end()) {
        {
            // The edit lasts only for the change to list and folder; the owner, the dirty mark and
            // the scene are dealt with after it has ended.
            QVSceneTreeEdit edit;
            widgets.erase(at);
            _widgetsFolder->removeDescendant(node->getRootChannel());
        }
        node->setOwner(nullptr);
        // The stored iterator pointed at the element just erased and must not be used again.
        node->setListPosition(QVSceneNodeList::iterator{});
        dirty();
        if (QVScene* scene = getScene()) {
            scene->unregisterNode(node);
            scene->removeAllDependencies(node);
        }
        return;
    }
    // A node that is not in the list can still have its root channel in the folder, so that much
    // is taken out.
    _widgetsFolder->removeDescendant(node->getRootChannel());
}

// Widgets are written only when flag2 is set, and ahead of the node's own body. Their tags belong
// to QVRigScope, the scope parseElement checks for, so the push and pop must enclose the whole
// loop.
void QVRig::writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3)
{
    if (flag2) {
        stream.pushScope(QVRigScope);
        for (QVSceneNode* widget : descendantList()) {
            // Widgets whose root is marked as not saved leave no element at all in the file.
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
    // Pushed whatever the base class returned; without this scope parseElement would not recognise
    // the widget elements.
    stream.pushScope(QVRigScope);
    return begun;
}

// Elements of another scope or tag go to the base class. For a widget element the node is created
// and attached first, and then made the stream's handler so that it reads its own contents.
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
        // Skips the rejected element's contents, so they are not read as if they belonged to the
        // rig.
        stream.skip();
        return true;
    }
    widget->getRootChannel()->setID(id);
    // Appends, unlike addWidget, so the widgets keep the order they have in the file.
    attachWidget(widget, [&] {
        placeInList(descendantList(), descendantList().end(), widget);
        _widgetsFolder->push_back(widget->getRootChannel());
    });
    widget->getRootChannel()->resetFlag(kReadRootFlagCleared);
    stream.pushHandler(widget);
    return true;
}

// Accepts a drop only if every entry is a channel that allowDrag accepts on the rig's root, and
// returns the operations common to them all. The menu for choosing the widget type is filled only
// after every entry has passed.
std::uint32_t QVRig::overrideDragManagerValidate(QVDragManager& manager, QVPasteList& list, QVDropTargetInfo& info)
{
    QVChannelBase* root = getRootChannel();
    if (info.channel && info.channel != root && info.target != this)
        return 0;
    std::uint32_t allowed = 0;
    bool first = true;
    const std::uint32_t count = static_cast<std::uint32_t>(list.getEntries().size());
    for (const auto& entry : list.getEntries()) {
        QVFactoryBase* object = entry ? entry->getInstance() : nullptr;
        if (!dynamic_cast<QVChannel*>(object) && !dynamic_cast<QVCompoundChannel*>(object))
            return 0;
        std::uint32_t operation = 0;
        // A local copy, because allowDrag may write to the position and info has to stay as it is
        // for the next entry.
        std::uint32_t position = info.dropLocation;
        allowDrag(object, root, info.dragOperation, &operation, &position, count);
        // The first entry sets the mask and later ones can only narrow it: 1 followed by 1 stays
        // 1, while a single 0 ends the check.
        allowed = first ? operation : (allowed & operation);
        first = false;
        if (allowed == 0)
            return 0;
    }
    struct RigMenuItem {
        const char* key;
        void (QVRigDropMenuTarget::*action)();
    };
    static const RigMenuItem items[] = {
        {"Rig Drop Menu New Slider", &QVRigDropMenuTarget::pasteToNewSlider},
        {"Rig Drop Menu New Checkbox", &QVRigDropMenuTarget::pasteToNewSwitch},
        {"Rig Drop Menu New Pop Up", &QVRigDropMenuTarget::pasteToNewList},
    };
    for (const RigMenuItem& item : items) {
        QVRigDropMenuTarget* target = &QVRigDropMenuTarget::rigDropMenuTargetForRig(this);
        auto action = item.action;
        manager.addDropMenuItem(
            QVLocalizedString(item.key), KWString(), KWString(), 0,
            [action](const std::any& held) {
                // The pointer form of any_cast gives null when the type differs. The value stored
                // below must therefore be exactly a QVRigDropMenuTarget pointer, or choosing the
                // item does nothing, with no error.
                if (auto* const* t = std::any_cast<QVRigDropMenuTarget*>(&held); t && *t)
                    ((*t)->*action)();
            },
            std::any(target));
    }
    return allowed;
}
