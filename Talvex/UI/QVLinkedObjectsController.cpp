/*
 * Lists, in a two-column table, the objects that depend on the footage owning the channel. A
 * notification rebuilds an array of node ids, reloads the table and writes the count into the
 * channel's name. The table then asks back for its cells, and each id is resolved to a node only
 * at that moment. The document, taken from the channel's scene at construction, gates all of this:
 * without it the list stays empty.
 */
#include <Talvex/UI/QVLinkedObjectsController.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/UI/state/detail/QVPresetText.h>

#include <paramlink/QVChannelBase.h>

#include <ui/NibRegistry.h>
#include <ui/View.h>

#include <runtime/Log.h>

#include <set>

namespace {

constexpr double linkedKLinkedObjectsRowHeight = 18;

// Null when the channel, its manipulator or a scene of this type is absent, so callers must test
// the result.
QVScene* linkedLinkedSceneOf(QVChannelBase* channel)
{
    QVObjectManipulator* owner = channel ? channel->getObjectManipulator() : nullptr;
    return owner ? dynamic_cast<QVScene*>(owner->getScene()) : nullptr;
}

void linkedRegisterLinkedObjectsNib()
{
    // Every constructor call comes through here, so the builder is registered only under a name
    // not yet taken.
    if (ui::NibRegistry::contains("LinkedObjects"))
        return;
    ui::NibRegistry::registerBuilder<QVLinkedObjectsController>("LinkedObjects", [](QVLinkedObjectsController& owner) {
        auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 300, 96));
        auto table = std::make_shared<WGTableView>(ui::Rect(0, 0, 300, 96));
        table->addTableColumn({"Object", 150});
        table->addTableColumn({"Layer", 150});
        table->setRowHeight(linkedKLinkedObjectsRowHeight);
        view->addSubview(table);
        owner._objectsTableView = table;
        owner.setView(view);
    });
}

} // namespace

QVLinkedObjectsController::QVLinkedObjectsController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context)
{
    linkedRegisterLinkedObjectsNib();
    // Loading runs the builder, which sets the table and the view; both must exist before the
    // boxing and data source below.
    if (!ui::NibRegistry::load("LinkedObjects", *this) || !_objectsTableView) {
        rt::Log::error("Unable to load nib");
    } else {
        encloseViewInBox();
        setMinWidth(150);
        _objectsTableView->setDataSource(this);
    }
    if (QVScene* scene = linkedLinkedSceneOf(channel))
        _pDocument = scene->getDocument();
}

QVLinkedObjectsController::~QVLinkedObjectsController()
{
    // The table is shared with the view and may outlive this controller, so its raw pointer back
    // is cleared.
    if (_objectsTableView)
        _objectsTableView->setDataSource(nullptr);
}

bool QVLinkedObjectsController::isKindOfClass(const std::string& name) const
{
    return name == "QVLinkedObjectsController" || QVViewController::isKindOfClass(name);
}

void QVLinkedObjectsController::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    if (ui::View* v = view())
        v->setFrame(ui::Rect(v->frame().minX(), v->frame().minY(), labelWidth + paramWidth, v->frame().height()));
}

void QVLinkedObjectsController::updateLinkedObjectsArray()
{
    _objectsArray.clear();
    if (!_pDocument || !pChan)
        return;
    _objectsArray.reserve(20);
    QVObjectManipulator* owner = pChan->getObjectManipulator();
    auto* footage = dynamic_cast<QVFootage*>(owner ? owner->getSceneNode() : nullptr);
    QVScene* scene = linkedLinkedSceneOf(pChan);
    if (!footage || !scene)
        return;
    // Dependants are looked up by the id of the footage's root channel, not by the footage node
    // itself.
    const std::set<std::uint32_t>* dependants = scene->getDependantNodes(footage->getRootChannel()->getID());
    if (!dependants)
        return;
    for (std::uint32_t id : *dependants) {
        QVSceneNode* node = scene->getNode(id);
        if (node && dynamic_cast<QVFootageLayer*>(node))
            continue; // the media container
        // An id without a node is kept too: it counts as a row, and its cells are blank.
        _objectsArray.push_back(std::to_string(id));
    }
}

void QVLinkedObjectsController::notify(std::uint32_t flags)
{
    // Either bit of the mask is enough: 0x21 passes through 0x20, while 0x0F is ignored.
    if (!(flags & 0x30) || !_pDocument)
        return;
    updateLinkedObjectsArray();
    if (_objectsTableView)
        _objectsTableView->reloadData();
    if (pChan)
        pChan->setName(KWString::fromUTF8(qvpreset::localizedFormat("Footage Inspector Linked Objects Count",
                                                                     {std::to_string(_objectsArray.size())})));
}

int QVLinkedObjectsController::numberOfRowsInTableView(WGTableView&)
{
    return _pDocument ? static_cast<int>(_objectsArray.size()) : 0;
}

std::string QVLinkedObjectsController::objectValueForTableColumn(WGTableView&, const std::string& column, int row)
{
    QVScene* scene = linkedLinkedSceneOf(pChan);
    if (!_pDocument || !scene || row < 0 || row >= static_cast<int>(_objectsArray.size()))
        return std::string();
    // Ids are kept as decimal text, so 42 is stored as "42" and parsed back here; the node may
    // have gone since the last rebuild.
    QVSceneNode* node = scene->getNode(static_cast<std::uint32_t>(std::stoul(_objectsArray[row])));
    if (!node)
        return std::string();
    if (column == "Object")
        return node->getName().toUTF8();
    if (column == "Layer")
        return node->getParent() ? node->getParent()->getName().toUTF8() : std::string();
    return std::string();
}
