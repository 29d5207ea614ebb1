// Group dimensions, the host queries and the low-memory and plug-in flags of
// a scene.

#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/CompositorObject/QVCanvasNodeQueries.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <paramlink/QVChannelFolder.h>
#include <reelbase/RBHostObject.h>
#include <reelbase/RBObservableFolder.h>
#include <reelbase/RBScheduleToken.h>
#include <reelbase/Reelbase.h>

namespace {

constexpr std::int32_t hostKindNone = 0;
constexpr std::int32_t hostKindEffect = 1;
// This value means not settled yet: getHost looks again as long as it is stored, whereas the other
// two kinds are final for it.
constexpr std::int32_t hostKindUnknown = 2;
constexpr const char* hostEffectClassName = "RBPlexaEffect";
constexpr std::int64_t hostPluginNotRespondingCode = 10117;

} // namespace

// --- Group dimensions ------------------------------------------------------------------------------

void QVScene::convertGroupsTo3D()
{
    // Groups that are already 360 keep their type; the rest are set to 3D, including those that
    // are 3D already.
    for (auto it = begin_t<QVGroup>(); it != end_t<QVGroup>(); ++it) {
        QVGroup* group = *it;
        if (group && group->getDimensionType() != QVGroup::kDimension360)
            group->setDimensionType(QVGroup::kDimension3D, true);
    }
}

// Looks at root nodes only and picks just the 2D groups. The ids are appended, so whatever the
// caller's vector already holds stays in it.
void QVScene::groupsThatWouldBeConvertedTo3DFor360ProjectMode(std::vector<std::uint32_t>& ids)
{
    for (QVSceneNode* node : _rootNodes) {
        auto* group = dynamic_cast<QVGroup*>(node);
        if (group && group->getDimensionType() == QVGroup::kDimension2D)
            ids.push_back(group->getInstanceID());
    }
}

void QVScene::didSet360ProjectMode()
{
    if (!_settings->is360Project())
        return;
    // The ids are collected before any group changes, so the walk over the root nodes is finished
    // by then. Each id is looked up again, and one that no longer leads to a group is skipped by
    // the cast.
    std::vector<std::uint32_t> ids;
    groupsThatWouldBeConvertedTo3DFor360ProjectMode(ids);
    for (std::uint32_t id : ids)
        if (auto* group = dynamic_cast<QVGroup*>(getNode(id)))
            group->setDimensionType(QVGroup::kDimension3D, true);
}

bool QVScene::isDepthOfFieldSupported() const { return _settings->get360ProjectMode() == 0; }

// Not the opposite of has2DGroups: a scene without groups, or with 360 groups only, answers false
// to both.
bool QVScene::has3DGroups()
{
    for (auto it = begin_t<QVGroup>(); it != end_t<QVGroup>(); ++it)
        if (*it && (*it)->getDimensionType() == QVGroup::kDimension3D)
            return true;
    return false;
}

bool QVScene::has2DGroups()
{
    for (auto it = begin_t<QVGroup>(); it != end_t<QVGroup>(); ++it)
        if (*it && (*it)->getDimensionType() == QVGroup::kDimension2D)
            return true;
    return false;
}

// A scene with no groups at all also answers true, because only a group with descendants makes it
// false.
bool QVScene::hasOnlyEmptyGroups()
{
    for (auto it = begin_t<QVGroup>(); it != end_t<QVGroup>(); ++it)
        if (*it && (*it)->hasDescendants())
            return false;
    return true;
}

// --- Low-memory mode -----------------------------------------------------------------------------------

bool QVScene::setNeedsDesperationMode(bool on) { return _desperationMode.exchange(on); }

// Reads the flag that setNeedsDesperationMode swaps in a single step. That setter returns the
// previous value, so a caller can put it back afterwards.
bool QVScene::inDesperationMode() const { return _desperationMode.load(); }

// --- Host ---------------------------------------------------------------------------------------------------

bool QVScene::isEditingApp() { return Reelbase::isEditingApp(); }

namespace {

/// The host object of a hosted scene's root channel: the parent folder is
/// the host effect's observable folder. A parent of any other kind counts as
/// no host object.
RBHostObject* hostObjectOfFolder(const QVChannelFolder* parent)
{
    // A null parent passes through the cast as null, so getUndoManager can hand over the parent
    // without testing it.
    const auto* observable = dynamic_cast<const RBObservableFolder*>(parent);
    return observable ? observable->hostObject() : nullptr;
}

} // namespace

// Finds the host kind from the parent of the root channel and remembers it. Once none or effect is
// stored, this method no longer looks at the parent, so a hosted scene needs its parent in place
// before the first call.
std::int32_t QVScene::getHost()
{
    if (_hostKind != hostKindUnknown)
        return _hostKind;
    const QVChannelFolder* parent = _rootChannel.getParent();
    if (!parent) {
        _hostKind = hostKindNone;
        return hostKindNone;
    }
    const RBHostObject* host = hostObjectOfFolder(parent);
    if (host && host->className() == hostEffectClassName) {
        _hostKind = hostKindEffect;
        return hostKindEffect;
    }
    // A parent that is not, or not yet, recognised as the effect is not cached as a result, so the
    // next call examines it again.
    return hostKindUnknown;
}

// An unhosted scene uses its document's undo manager. For both other kinds the host is asked, so a
// host of unknown class can still supply one; null is returned where there is no document or no
// host object.
rt::UndoManager* QVScene::getUndoManager()
{
    const std::int32_t kind = getHost();
    if (kind == hostKindNone)
        return _document ? _document->getUndoManager() : nullptr;
    const RBHostObject* host = hostObjectOfFolder(_rootChannel.getParent());
    return host ? host->undoManager() : nullptr;
}

// --- Plug-ins --------------------------------------------------------------------------------------------------

std::unique_ptr<RBScheduleToken> QVScene::getAbortToken(const QVRenderParams& params) const
{
    return createRBScheduleTokenForSchedulingError(nullptr, hostPluginNotRespondingCode, nullptr,
                                                   "Plug-in not responding", nullptr, nullptr, params.getTime(),
                                                   kCMTimeZero);
}

void QVScene::checkHasMisbehavingPlugins()
{
    // Once the flag is set, the scene is not walked again.
    if (hasMisbehavingPlugins())
        return;
    for (auto it = begin_all(); it != end_all(); ++it) {
        QVObjectManipulator* object = *it;
        if (!object || !qvCanvasNode::isPluginObject(object))
            continue;
        const bool valid = qvCanvasNode::isConnectionValid(object);
        // A working plug-in writes false and the walk goes on. The first one with an invalid
        // connection writes true, has its channels disabled and ends the walk, so later plug-ins
        // are neither tested nor disabled in this call.
        setHasMisbehavingPlugins(!valid);
        if (!valid) {
            qvCanvasNode::softDisableAllChannels(object);
            return;
        }
    }
}
