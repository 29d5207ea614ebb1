#include <Talvex/UI/QVYtAnimStatusCell.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVPublishSettings.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVProjectWindowController.h>

#include <paneline/QVViewController.h>
#include <paneline/YNAnimController.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGradient.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVCompoundChannel.h>
#include <ui/Menu.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string text(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }

/// "%@" replaced in turn by each part.
std::string filled(std::string format, std::initializer_list<std::string> parts)
{
    for (const std::string& part : parts) {
        const std::size_t at = format.find("%@");
        if (at == std::string::npos)
            break;
        format.replace(at, 2, part);
    }
    return format;
}

QVSceneNode* nodeOf(QVChannelBase* channel)
{
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    return object ? object->getSceneNode() : nullptr;
}

/// The inspector module of the project window of the scene's document.
QVInspectorModule* inspectorOf(QVScene* scene)
{
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!document)
        return nullptr;
    for (QVProjectWindowController* window : QVProjectWindowController::controllersOfDocument(document->getObjCDocument()))
        if (QVInspectorModule* inspector = window->mainInspectorModule())
            return inspector;
    return nullptr;
}

} // namespace

QVYtAnimStatusCell::QVYtAnimStatusCell() = default;
QVYtAnimStatusCell::~QVYtAnimStatusCell() = default;

QVScene* QVYtAnimStatusCell::scene() const
{
    QVSceneNode* node = nodeOf(_pChan);
    return node ? node->getScene() : nullptr;
}

void QVYtAnimStatusCell::updateState(QVViewController* controller)
{
    QVAnimStatusCell::updateState(controller);
    QVChannelBase* channel = controller ? controller->associatedChannel() : nullptr;
    if (!channel)
        return;
    if (QVRigWidget::IsChannelRigged(channel)) {
        setAnimState(kRiggedState);
        return;
    }
    if (!QVBehavior::IsChannelAffectedByBehaviors(channel, false))
        return;
    switch (animState()) {
    case 4: setAnimState(kBehaviorRecordState); break;
    case 3: setAnimState(kBehaviorMixedState); break;
    default: setAnimState(kBehaviorState); break;
    }
}

std::string QVYtAnimStatusCell::enableAnimMenuImage() const
{
    if (dynamic_cast<QVChannel*>(_pChan) && QVBehavior::IsChannelAffectedByBehaviors(_pChan, false))
        return behaviorMenuImage();
    return QVAnimStatusCell::enableAnimMenuImage();
}

void QVYtAnimStatusCell::addCustomMenuItems(ui::Menu& menu)
{
    if (!_pChan)
        return;
    // 1. Animation on or off.
    if (allChansKeyframable() == 1 && allChansKeyframed() == 1)
        menu.addItem(text("Anim Menu Disable Animation"), "disableAnimationForCell:");
    else
        menu.addItem(text("Anim Menu Enable Animation"), "enableAnimationForCell:");
    menu.addItem(ui::MenuItem::separator());
    // 2. The project's own parameters: the published-parameter items only.
    QVScene* s = scene();
    if (s)
        for (QVSceneNode* root : s->getRootNodes())
            if (root && root->isSelected() && dynamic_cast<QVProjectNode*>(root)) {
                addPublishedChanMenuItems(menu);
                return;
            }
    // 3. The behaviours that drive the channel, the last first.
    QVBehaviorPtrList behaviors;
    QVBehavior::GetBehaviorsAffectingChannel(_pChan, behaviors, true);
    QVSceneNode* own = nodeOf(_pChan);
    bool listed = false;
    for (auto it = behaviors.rbegin(); it != behaviors.rend(); ++it) {
        QVBehavior* behavior = *it;
        if (!behavior || !behavior->isEnabled(false, true))
            continue;
        QVSceneNode* owner = behavior->getOwner();
        const std::string name = behavior->getName().toUTF8();
        const std::string title =
            owner == own || !owner ? name : filled(text("HUD Title Format"), {owner->getName().toUTF8(), name});
        ui::MenuItem& item = menu.addItem(title, "showBehavior:");
        item.setRepresentedObject(behavior);
        listed = true;
    }
    if (listed)
        menu.addItem(ui::MenuItem::separator());
    // 6. Publishing.
    QVChannelBase* target = publishChannelForChannel(_pChan);
    const bool all = areAllSubchannelsPublished();
    bool add = true;
    if (all && isChanDescendantOfPublishedGradient(target))
        add = false; // a gradient published as a whole publishes its parts
    if (add) {
        ui::MenuItem& item =
            menu.addItem(text(all ? "Inspector Unpublish Channel" : "Inspector Publish Channel"), "publish:");
        item.setEnabled(validatePublish());
        menu.addItem(ui::MenuItem::separator());
    }
}

void QVYtAnimStatusCell::addPublishedChanMenuItems(ui::Menu& menu)
{
    menu.addItem(text("Publish Reveal Original Parameter"), "revealOriginalPublishedParameter:");
    menu.addItem(text(areAllSubchannelsPublished() ? "Publish Remove Channel" : "Publish Add Channel"), "publish:");
    menu.addItem(ui::MenuItem::separator());
}

bool QVYtAnimStatusCell::performCommand(const std::string& command, const ui::MenuItem* item)
{
    if (command == "publish:") {
        if (validatePublish())
            publish();
        return true;
    }
    if (command == "showBehavior:") {
        showBehavior(item ? static_cast<QVBehavior*>(item->representedObject()) : nullptr);
        return true;
    }
    return QVAnimStatusCell::performCommand(command, item);
}

void QVYtAnimStatusCell::showBehavior(QVBehavior* behavior)
{
    if (!_pChan || !behavior)
        return;
    QVScene* s = scene();
    QVInspectorModule* inspector = inspectorOf(s);
    if (behavior->getOwner() == nodeOf(_pChan)) {
        if (inspector)
            inspector->showBehavior(behavior);
        return;
    }
    if (s) {
        s->selectObject(behavior, false, false);
        if (inspector)
            inspector->showBehaviorsTab();
        s->postNotification(0x20);
    }
}

void QVYtAnimStatusCell::publish()
{
    QVScene* s = scene();
    if (!_pChan || !s)
        return;
    QVChannelBase* target = publishChannelForChannel(_pChan);
    s->publishChannel(target, !areAllSubchannelsPublished());
}

QVChannelBase* QVYtAnimStatusCell::publishChannelForChannel(QVChannelBase* channel) { return channel; }

bool QVYtAnimStatusCell::areAllSubchannelsPublished(const QVChannelBase* channel)
{
    if (!channel)
        return false;
    auto* folder = dynamic_cast<const QVChannelFolder*>(channel);
    if (folder && !QVPublishSettings::TreatTargetFolderAsUnit(folder)) {
        for (const QVChannelBase* child : folder->getChildren())
            if (child && !child->testFlag(0x2) && !areAllSubchannelsPublished(child))
                return false;
        return true;
    }
    QVObjectManipulator* object = channel->getObjectManipulator();
    QVSceneNode* node = object ? object->getSceneNode() : nullptr;
    QVScene* s = node ? node->getScene() : nullptr;
    return s && s->isChannelPublished(channel);
}

bool QVYtAnimStatusCell::areAllSubchannelsPublished() const
{
    return areAllSubchannelsPublished(publishChannelForChannel(_pChan));
}

bool QVYtAnimStatusCell::isChanDescendantOfPublishedGradient(const QVChannelBase* channel)
{
    if (!channel)
        return false;
    QVObjectManipulator* object = channel->getObjectManipulator();
    QVSceneNode* node = object ? object->getSceneNode() : nullptr;
    QVScene* s = node ? node->getScene() : nullptr;
    for (const QVChannelFolder* up = channel->getParent(); up && !dynamic_cast<const QVChannelObjectRootBase*>(up);
         up = up->getParent())
        if (dynamic_cast<const QVChannelGradient*>(up))
            return s && s->isChannelPublished(up);
    return false;
}

int QVYtAnimStatusCell::doAllChannelsHaveEnableButton() const
{
    std::vector<QVChannelBase*> channels = _pChanList;
    if (channels.empty() && _pChan)
        channels.push_back(_pChan);
    int answer = -1;
    for (const QVChannelBase* c : channels) {
        const auto* folder = dynamic_cast<const QVChannelFolder*>(c);
        const bool has = dynamic_cast<const QVChannelObjectRootBase*>(c) || (folder && folder->testFoldFlag(0x20000));
        const int one = has ? 1 : 0;
        if (answer < 0)
            answer = one;
        else if (answer != one)
            return 2;
    }
    return answer < 0 ? 0 : answer;
}

bool QVYtAnimStatusCell::validatePublish() const
{
    if (!_pChan || _pChan->testFlag(0x1000000000ull))
        return false;
    if (_pChan->isFolder() && !dynamic_cast<const QVCompoundChannel*>(_pChan) &&
        !dynamic_cast<const QVChannelGradient*>(_pChan) && doAllChannelsHaveEnableButton() == 0)
        return false;
    return true;
}

std::unique_ptr<QVAnimStatusCell> QVYtAnimIndicator::newCellWithChannel(QVChannelBase*, YNBuildContext*)
{
    return std::make_unique<QVYtAnimStatusCell>();
}

void QVYtAnimIndicator::install()
{
    YNAnimController::setIndicatorMaker([] { return std::make_shared<QVYtAnimIndicator>(); });
}
