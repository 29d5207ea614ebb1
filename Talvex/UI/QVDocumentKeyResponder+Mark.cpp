// The document's Mark commands: the play range's in and out points (set at
// the current frame, cleared to the project's ends, reset to the project),
// the selected objects' in and out points (falling back to the play range
// when nothing that has them is selected), and going to the ends of the
// selection or of the play range. Each change is one undo step.

#include <Talvex/UI/QVDocumentKeyResponder.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Undo/QVSceneRangeUndo.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannelFlags.h>

#include <functional>

namespace {

CMTime plus(const CMTime& a, const CMTime& b) { return KW_CMTimeSaferAdd(a, b); }
CMTime minus(const CMTime& a, const CMTime& b) { return KW_CMTimeSaferSubtract(a, b); }

/// A selected object that has in and out points of its own.
bool hasSelectedTimedObject(QVScene& scene)
{
    for (auto it = scene.begin_all_sel(); it != scene.end_all_sel(); ++it) {
        QVObjectManipulator* object = *it;
        if (!object || dynamic_cast<QVFootageLayer*>(object) || dynamic_cast<QVAudioLayer*>(object) ||
            dynamic_cast<QVAudioMasterTrack*>(object))
            continue;
        QVChannelObjectRootBase* root = object->getRootChannel();
        if (root && (!root->testFlag(kQVChannelFlagSelected) || root->testFlag(kQVChannelFlagHidden)))
            continue;
        return true;
    }
    return false;
}

} // namespace

void QVDocumentKeyResponder::changePlayRange(const char* undoKey, const std::function<KWTimeRange(QVScene&)>& range)
{
    QVScene* scene = this->scene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!document)
        return;
    const KWTimeRange next = range(*scene);
    document->addToUndo(new QVSceneRangeUndo(*scene, QVSceneRangeUndo::kPlayRangeOnly), QVLocalizedString(undoKey));
    scene->setPlayRange(next);
    document->postNotification(0x1000);
}

void QVDocumentKeyResponder::addMarkCommands()
{
    // A keyframe at the current time on the channels changed last.
    addCommand("addKeyframeToLastModified:", [this](void*) {
        if (QVScene* s = scene())
            s->addKeyframeToLastModified();
    });
    using RangeRule = KWTimeRange (*)(QVScene&);
    struct PlayRangeCommand {
        const char* name;
        const char* undoKey;
        RangeRule rule;
    };
    static const PlayRangeCommand playRangeCommands[] = {
        {"setPlayRangeInPoint:", "Undo Set Play Range In Point",
         [](QVScene& s) {
             const CMTime f = s.getFrameDuration();
             const CMTime t = s.getCurrentTime();
             const KWTimeRange p = s.getPlayRange();
             const CMTime last = minus(plus(p.start, p.duration), f);
             if (CMTimeCompare(last, t) < 0)
                 return KWTimeRange(t, f);
             return KWTimeRange(t, plus(minus(last, t), f));
         }},
        {"setPlayRangeOutPoint:", "Undo Set Play Range Out Point",
         [](QVScene& s) {
             const CMTime f = s.getFrameDuration();
             const CMTime t = s.getCurrentTime();
             const KWTimeRange p = s.getPlayRange();
             if (CMTimeCompare(p.start, t) <= 0)
                 return KWTimeRange(p.start, plus(minus(t, p.start), f));
             return KWTimeRange(t, f);
         }},
        {"clearPlayRangeInPoint:", "Undo Clear Play Range In Point",
         [](QVScene& s) {
             const CMTime f = s.getFrameDuration();
             const KWTimeRange p = s.getPlayRange();
             const KWTimeRange project = s.getTimeRange();
             const CMTime last = minus(plus(p.start, p.duration), f);
             return KWTimeRange(project.start, plus(minus(last, project.start), f));
         }},
        {"clearPlayRangeOutPoint:", "Undo Clear Play Range Out Point",
         [](QVScene& s) {
             const CMTime f = s.getFrameDuration();
             const KWTimeRange p = s.getPlayRange();
             const KWTimeRange project = s.getTimeRange();
             const CMTime projectLast = minus(plus(project.start, project.duration), f);
             return KWTimeRange(p.start, plus(minus(projectLast, p.start), f));
         }},
        {"resetPlayRangeToProjectDuration:", "Undo Reset Play Range to Project Duration",
         [](QVScene& s) { return s.getTimeRange(); }},
    };
    for (const PlayRangeCommand& command : playRangeCommands) {
        const char* undoKey = command.undoKey;
        const RangeRule rule = command.rule;
        addCommand(
            command.name, [this, undoKey, rule](void*) { changePlayRange(undoKey, rule); },
            [this](ui::MenuItem*) { return scene() != nullptr; });
    }

    using SceneEdit = void (QVScene::*)();
    struct SelectionCommand {
        const char* name;
        SceneEdit edit;
        const char* fallback;
        std::uint32_t flags;
    };
    static const SelectionCommand selectionCommands[] = {
        {"setSelectedInPoint:", &QVScene::setInPointOfSelectedObjects, "setPlayRangeInPoint:", 0x1000},
        {"setSelectedOutPoint:", &QVScene::setOutPointOfSelectedObjects, "setPlayRangeOutPoint:", 0x1000},
        {"moveSelectedInPoint:", &QVScene::moveInPointOfSelectedObjects, nullptr, 0x1000},
        {"moveSelectedOutPoint:", &QVScene::moveOutPointOfSelectedObjects, nullptr, 0x1000},
        {"gotoHeadOfSelectedObjects:", &QVScene::gotoHeadOfSelectedObjects, nullptr, 0x2},
        {"gotoTailOfSelectedObjects:", &QVScene::gotoTailOfSelectedObjects, nullptr, 0x2},
        {"gotoHeadOfPlayRange:", &QVScene::gotoHeadOfPlayRange, nullptr, 0x2},
        {"gotoTailOfPlayRange:", &QVScene::gotoTailOfPlayRange, nullptr, 0x2},
    };
    for (const SelectionCommand& command : selectionCommands) {
        const SelectionCommand* c = &command;
        addCommand(
            command.name,
            [this, c](void* sender) {
                QVScene* scene = this->scene();
                QVDocument* document = scene ? scene->getDocument() : nullptr;
                if (!document)
                    return;
                if (c->fallback && !hasSelectedTimedObject(*scene)) {
                    perform(c->fallback, sender);
                    return;
                }
                (scene->*(c->edit))();
                document->postNotification(c->flags);
            },
            [this](ui::MenuItem*) { return scene() != nullptr; });
    }
}
