#include <Talvex/CompositorObject/QVSceneDocumentBridge.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanObjectManipRef.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentHostCorrections.h>
#include <Talvex/Document/QVDocumentSceneHooks.h>
#include <Talvex/Undo/QVSceneSettingsUndo.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelVertexFolder.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVCompoundChannel.h>

#include <mutex>
#include <vector>

namespace qvSceneDocument {

void postNotification(QVDocument* document, std::uint32_t flags)
{
    if (document)
        document->postNotification(flags);
}

void startCapture(QVDocument* document, const KWString& undoName)
{
    if (document)
        document->startCaptureModifiedChannels(undoName);
}

void endCapture(QVDocument* document)
{
    if (document)
        document->endCaptureModifiedChannels();
}

void willModifyChannel(QVDocument* document, const QVChannelBase* channel, std::uint32_t flags)
{
    if (document)
        document->willModifyChannel(channel, flags);
}

void clearLastModifiedChannels(QVDocument* document)
{
    if (document)
        document->clearLastModifiedChannels();
}

namespace {

// A key at the scene's current time (the channel's own time there) holding
// the value the channel's curve has: also on a channel without keys and
// whatever the record option, so that the command always leaves a key.
void keyAtCurrentTime(QVChannel* channel, const CMTime& now)
{
    if (channel->isKeyframable())
        channel->addKeypointAt(channel->globalToLocalTime(now));
}

// A coordinate of a shape's control point (the point's own or one of its
// tangents'): the point itself is keyed, both its X and its Y, so that the
// key holds where the point is. A point's coordinates live in its X and Y
// vertex folders under the outline's vertices folder.
void keyVertexPoint(QVChannel& channel, const CMTime& now)
{
    auto* folder = dynamic_cast<QVChannelVertexFolder*>(channel.getParent());
    if (!folder)
        if (QVChannelFolder* parent = channel.getParent())
            folder = dynamic_cast<QVChannelVertexFolder*>(parent->getParent());
    if (!folder)
        return;
    // The vertices folder holds each point's X folder, then its Y folder.
    QVChannelVertexFolder* other = nullptr;
    if (QVChannelFolder* vertices = folder->getParent()) {
        const std::vector<QVChannelBase*>& children = vertices->getChildren();
        for (std::size_t i = 0; i < children.size(); ++i)
            if (children[i] == folder) {
                if ((i ^ 1) < children.size())
                    other = dynamic_cast<QVChannelVertexFolder*>(children[i ^ 1]);
                break;
            }
    }
    for (QVChannelVertexFolder* coordinate : {folder, other})
        if (QVChannelDouble* value = coordinate ? coordinate->getValueChannel() : nullptr; value && value != &channel)
            keyAtCurrentTime(value, now);
}

} // namespace

void addKeyframesToLastModified(QVDocument* document, QVScene& scene)
{
    if (!document)
        return;
    // A copy: keying a channel reports it as modified again.
    const std::vector<QVChannelRef> references = document->getLastModifiedChannels();
    const CMTime now = scene.getCurrentTime();
    for (const QVChannelRef& reference : references) {
        auto* channel = dynamic_cast<QVChannel*>(reference.getChannel(scene.getRootChannel()));
        if (!channel)
            continue;
        document->startCaptureModifiedChannels(QVLocalizedString("Undo Add keypoint"));
        keyAtCurrentTime(channel, now);
        if (auto* compound = dynamic_cast<QVCompoundChannel*>(channel->getParent())) {
            for (QVChannelBase* sibling : compound->getChildren())
                if (auto* other = dynamic_cast<QVChannel*>(sibling); other && other != channel)
                    keyAtCurrentTime(other, now);
        } else {
            keyVertexPoint(*channel, now);
        }
        document->endCaptureModifiedChannels();
    }
}

void addSceneSettingsUndo(QVDocument* document, QVScene& scene)
{
    if (document)
        document->addToUndo(new QVSceneSettingsUndo(scene), KWString());
}

namespace {

QVScene* createScene(QVDocument& document) { return new QVScene(&document); }

QVScene* copyScene(QVDocument& document, const QVScene& source)
{
    auto* scene = new QVScene(source, &document);
    scene->fillFromCopy(source);
    return scene;
}

void destroyScene(QVScene* scene)
{
    if (scene)
        scene->destroyAllPlugins();
    delete scene;
}

KWSerializer* sceneSerializer(QVScene* scene) { return scene; }

void abortPendingRenders(QVScene* scene)
{
    if (scene)
        scene->abortRenders(false);
}

void abortAllRenders(QVScene* scene)
{
    if (scene)
        scene->abortRendersAndWait();
}

bool isLoading(const QVScene* scene) { return scene && scene->isLoading(); }

QVChannelObjectRootBase* objectRoot(const QVScene* scene, std::uint32_t objectID)
{
    if (!scene)
        return nullptr;
    QVObjectManipulator* object = const_cast<QVScene*>(scene)->getObject(objectID);
    return object ? object->getRootChannel() : nullptr;
}

QVPublishSettings* publishSettings(QVScene* scene) { return scene ? scene->getPublishSettings() : nullptr; }

void addRootNode(QVScene* scene, QVSceneNode* node)
{
    if (scene && node)
        scene->addRootNodeBefore(node, nullptr);
}

QVDocument* sceneDocument(const QVScene* scene) { return scene ? scene->getDocument() : nullptr; }

void setSceneDocument(QVScene* scene, QVDocument* document)
{
    if (!scene)
        return;
    QVDocument* previous = scene->getDocument();
    scene->setDocument(document);
    if (previous == document)
        return;
    // The scene's simulators observe the document that holds the scene: a
    // scene handed to another document (a revert reads into a scratch one
    // and swaps) takes them along, so that none is left registered with a
    // document it no longer belongs to when the scene goes.
    for (QVCPPObserver* simulator : scene->getSimulators()) {
        if (!simulator)
            continue;
        if (previous)
            previous->removeCPPObserver(simulator);
        if (document)
            document->addCPPObserver(simulator, 1000);
    }
}

void getSettings(const QVScene* scene, QVDocumentSceneSettings& out)
{
    if (!scene)
        return;
    const QVSceneSettings& settings = scene->getSettings();
    out.width = static_cast<std::uint32_t>(settings.width);
    out.height = static_cast<std::uint32_t>(settings.height);
    out.duration = settings.duration;
    out.frameRate = settings.frameRate;
    out.pixelAspectRatio = settings.pixelAspectRatio;
    out.fieldRenderingMode = static_cast<std::uint32_t>(settings.fieldRenderingMode);
    out.parameterColorSpaceID = static_cast<std::uint32_t>(settings.parameterColorSpaceID);
    out.animateFlag = settings.getAnimateFlag();
    out.is360Project = settings.is360Project();
}

void setSettings(QVScene* scene, const QVDocumentSceneSettings& in)
{
    if (!scene)
        return;
    QVSceneSettings& settings = scene->getSettings();
    settings.width = static_cast<std::int32_t>(in.width);
    settings.height = static_cast<std::int32_t>(in.height);
    settings.duration = in.duration;
    settings.setFrameRate(in.frameRate, settings.ntsc);
    settings.pixelAspectRatio = in.pixelAspectRatio;
    settings.fieldRenderingMode = static_cast<QVFieldRenderingMode>(in.fieldRenderingMode);
    settings.parameterColorSpaceID = static_cast<decltype(settings.parameterColorSpaceID)>(in.parameterColorSpaceID);
    settings.setAnimateFlag(in.animateFlag);
    // Nodes read before the scene had a pixel aspect ratio (a file without
    // scene settings gets the default preset's only at its end) still hold 0,
    // which stands for the scene's: give them the ratio now, so they are not
    // written as 0 and read back as something else.
    if (settings.pixelAspectRatio != 0.0)
        for (auto it = scene->begin(); it != scene->end(); ++it)
            if (auto* node = dynamic_cast<QVTransformNode*>(*it); node && node->getPixelAspectRatio() == 0.0)
                node->setPixelAspectRatio(settings.pixelAspectRatio);
}

CMTime frameDuration(const QVScene* scene) { return scene ? scene->getFrameDuration() : CMTimeMake(256, 7680); }

void getRange(const QVScene* scene, int kind, QVDocumentSceneRange& out)
{
    if (!scene)
        return;
    const KWTimeRange& range = kind == 0 ? scene->getTimeRange() : scene->getPlayRange();
    out.start = range.start;
    out.duration = range.duration;
}

void setRange(QVScene* scene, int kind, const QVDocumentSceneRange& in)
{
    if (!scene)
        return;
    const KWTimeRange range{in.start, in.duration};
    if (kind == 0)
        scene->setTimeRange(range);
    else
        scene->setPlayRange(range);
}

void localizeContent(QVScene* scene)
{
    if (!scene)
        return;
    for (auto it = scene->begin(); it != scene->end(); ++it)
        if (*it)
            (*it)->localizeContent();
}

} // namespace

void registerSceneHooks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QVDocumentSceneHooks hooks;
        hooks.create = &createScene;
        hooks.copy = &copyScene;
        hooks.destroy = &destroyScene;
        hooks.serializer = &sceneSerializer;
        hooks.abortPendingRenders = &abortPendingRenders;
        hooks.abortAllRenders = &abortAllRenders;
        hooks.isLoading = &isLoading;
        hooks.objectRoot = &objectRoot;
        hooks.publishSettings = &publishSettings;
        hooks.addRootNode = &addRootNode;
        hooks.document = &sceneDocument;
        hooks.setDocument = &setSceneDocument;
        hooks.getSettings = &getSettings;
        hooks.setSettings = &setSettings;
        hooks.frameDuration = &frameDuration;
        hooks.getRange = &getRange;
        hooks.setRange = &setRange;
        hooks.localizeContent = &localizeContent;
        hooks.correctForHost = &qvHostCorrections::correctScene;
        QVDocument::setSceneHooks(hooks);
    });
}

} // namespace qvSceneDocument

namespace {

/// The document finds the scene class through its hooks as soon as the
/// framework is loaded.
const bool gSceneHooksRegistered = [] {
    qvSceneDocument::registerSceneHooks();
    return true;
}();

} // namespace

namespace qvSceneReference {

std::uint32_t targetOf(const QVChanObjectManipRef* reference)
{
    return reference && reference->getCurve() ? reference->getValueAsUint(kCMTimeZero) : 0;
}

bool mayReference(const QVChanObjectManipRef* reference, const QVObjectManipulator* object)
{
    return reference && reference->canReferenceObject(object);
}

void clear(QVChanObjectManipRef* reference)
{
    if (reference && reference->getCurve())
        reference->setObjectID(0, false);
}

} // namespace qvSceneReference
