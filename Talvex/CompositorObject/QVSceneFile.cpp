// The scene's element in the project file: writing and reading "scene" with
// its settings, times, markers, guides, curve sets and root nodes, and the
// repair of objects that arrive with an ID another object holds.

#include <Talvex/Effects/FxFilter/QVFxGenerator.h>
#include <Talvex/CompositorObject/QVSceneTreeLock.h>
#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVSimulationBehavior.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVGuideSet.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVDocumentInterfaceHooks.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Document/QVProjectFileScopes.h>
#include <Talvex/Document/QVPublishSettings.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWException.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWSerializerWriteStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWUUID.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVCurveSetListSerializer.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <vector>

namespace {

// Tags of the scene's scope.
enum : std::uint32_t {
    // These numbers are matched against the tags of elements in project files, so changing a value
    // would make the reader miss or mistake elements already saved.
    kSfSceneElement = 60,
    kSfSceneCurrentFrame = 1,
    kSfSceneCurrentObject = 2,
    kSfSceneActiveLayer = 3,
    kSfSceneTimeRange = 4,
    kSfScenePlayRange = 5,
    kSfSceneAudioTracks = 6,
    kSfSceneFlags = 9,
    kSfSceneRenderModel = 10,
    kSfScene360ProjectMode = 11,
    kSfSceneExportSettings = 33,
    kSfScenePublishSettings = 34,
    kSfSceneLayer = 61,
    kSfSceneSceneNode = 62,
    kSfSceneGroup = 63,
    kSfSceneAudio = 64,
    kSfSceneFootage = 66,
    kSfSceneTimeMarkerSet = 72,
    kSfSceneSettingsElement = 74,
    kSfSceneGuideSet = 75,
    kSfSceneCurveSets = 600,
};

// Attributes.
enum : std::uint32_t {
    // Attribute numbers count within one element, which is why the range offset and the selected
    // curve set can both be 1.
    kSfRangeOffset = 1,
    kSfRangeDuration = 2,
    kSfCurveSetsSelected = 1,
    kSfNodeName = 110,
    kSfNodeID = 111,
    kSfNodeFactoryID = 113,
};

// The layer, group, audio and footage elements carry no factory number. Their tag alone picks one
// of these class IDs when parseElement makes the node.
constexpr KWUUID kSfLayerClassID{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};
constexpr KWUUID kSfGroupClassID{0x44DA0700u, 0xF6AB11D6u, 0x8C240003u, 0x93670732u};
constexpr KWUUID kSfAudioLayerClassID{0x7ECD6025u, 0x49AD11D7u, 0xA1510003u, 0x9375D2BAu};
constexpr KWUUID kSfFootageLayerClassID{0xBC7DD516u, 0x4DE111D7u, 0xA51B0003u, 0x9375D2BAu};

// Each thread has its own value, so scenes read on different threads at the same time do not count
// objects against each other.
thread_local QVScene* sfTSceneBeingRead = nullptr;

// With no application at all this answers false, so the preference alone then decides whether
// writeBody saves the curve sets.
bool sfIsQuiet() { return theApp && theApp->noUI; }

/// A node of a fixed class: through the application's factories, or the
/// registry's when no application runs (tools that only read files).
QVSceneNode* sfCreateNodeOfClass(const KWUUID& classID, const KWString& name, std::uint32_t id)
{
    if (theApp && theApp->factories)
        return theApp->createSceneNode(classID, name, id);
    // The cast gives null both for a class nobody registered and for a factory that makes
    // something other than scene nodes. The caller gets null either way and skips the element.
    auto* factory = dynamic_cast<QVSceneNodeFactory*>(QVFactories::getInstance().findFactory(classID));
    return factory ? factory->createNode(name, id) : nullptr;
}

/// The default export settings the scene's are compared with (one shared
/// instance, built on first use).
const QVExportSettings& sfDefaultExportSettings()
{
    static const QVExportSettings settings;
    return settings;
}

/// frames × frame duration, truncated toward zero in the duration's
/// timescale; false when the count is not a number, infinite, or gives a
/// time out of range (the caller then keeps its value).
bool sfTimeForFrames(double frames, const CMTime& frameDuration, CMTime& out)
{
    // A duration that is invalid, indefinite or infinite has no usable value field, so it is
    // refused before the multiplication.
    if (!std::isfinite(frames) || !CMTIME_IS_NUMERIC(frameDuration))
        return false;
    // With a frame duration of 1001/30000, 10 frames give 10010/30000. 2.5 frames give 2502.5, cut
    // to 2502, and -2.5 frames give -2502.
    const double value = std::trunc(frames * double(frameDuration.value));
    // 2^63: the first value a 64-bit time cannot hold.
    constexpr double kLimit = 9223372036854775808.0;
    // The bounds differ on purpose: -2^63 fits a 64-bit integer and 2^63 does not. Converting a
    // double outside the range would be undefined behaviour, so the test must come before the
    // cast.
    if (!std::isfinite(value) || value >= kLimit || value < -kLimit)
        return false;
    // Copying the whole duration carries over its timescale and flags, and only the value is then
    // replaced. Nothing is stored in out before this point, so a failed call leaves it as it was.
    out = frameDuration;
    out.value = static_cast<CMTimeValue>(value);
    return true;
}

/// Writes a child object: its header, its body, and the end of its element.
void sfWriteChild(KWSerializerWriteStream& stream, KWSerializer& child, bool a, bool b, bool c)
{
    // The header call leaves the child's element open, as QVScene::writeHeader does for the scene,
    // so the body lands inside it and the end is written here.
    child.writeHeader(stream, false);
    child.writeBody(stream, a, b, c);
    stream.endElement();
}

/// Runs a part of a save so that only the base library's exceptions leave
/// it: anything else would end the process and lose the work.
template <class Body>
void sfAsKWExceptions(const char* what, Body&& body)
{
    // The base library's own exception is caught first and passed on unchanged, keeping its type
    // and text. The others are turned into one, with the given text in front of whatever message
    // they carry.
    try {
        body();
    } catch (const KWException&) {
        throw;
    } catch (const std::exception& error) {
        throw KWException(KWString::ssprintf("%s: %s", what, error.what()));
    } catch (...) {
        throw KWException(KWString::ssprintf("%s: an unknown error", what));
    }
}

} // namespace

// =============================================================================================
// Writing
// =============================================================================================

void QVScene::writeHeader(KWSerializerWriteStream& stream, bool)
{
    // The scene's scope is needed only to give the tag its meaning, so it is popped at once. The
    // element itself stays open: writeBody fills it and pushes the scope again, and the caller
    // ends it.
    sfAsKWExceptions("The scene could not be written", [&] {
        stream.pushScope(QVSceneScope);
        stream.startElement(kSfSceneElement);
        stream.popScope();
    });
}

void QVScene::writeBody(KWSerializerWriteStream& stream, bool, bool, bool c)
{
    sfAsKWExceptions("The scene could not be written", [&] {
        stream.pushScope(QVSceneScope);
        // The element is left out for the default model, and a file without it leaves the reader's
        // _renderModel as it was.
        if (_renderModel.getType() != KWGetDefaultRenderModel().getType()) {
            stream.startElement(kSfSceneRenderModel);
            stream.writeValue(std::int32_t(_renderModel.getType()));
            stream.endElement();
        }
        sfWriteChild(stream, *_settings, false, true, c);
        if (QVPreferenceManager::Instance()->getShouldSaveUISettings() &&
            *_exportSettings != sfDefaultExportSettings())
            sfWriteChild(stream, *_exportSettings, false, true, c);
        sfWriteChild(stream, *_publishSettings, false, true, c);
        stream.startElement(kSfSceneCurrentFrame);
        stream.writeValue(_currentTime);
        stream.endElement();
        // Objects are saved by instance ID, not by position. Without a current object the element
        // is missing, and the ID that parseBegin set to 0 stays 0 on reading.
        if (_currentObject) {
            stream.startElement(kSfSceneCurrentObject);
            stream.writeValue(_currentObject->getInstanceID());
            stream.endElement();
        }
        if (_activeLayer) {
            stream.startElement(kSfSceneActiveLayer);
            stream.writeValue(_activeLayer->getInstanceID());
            stream.endElement();
        }
        // The time range must be written before the play range. On reading, a time range
        // overwrites the play range too, so the reverse order would lose a play range that
        // differs.
        const std::pair<std::uint32_t, const KWTimeRange*> ranges[] = {{kSfSceneTimeRange, &_timeRange},
                                                                        {kSfScenePlayRange, &_playRange}};
        for (const auto& [tag, range] : ranges) {
            stream.startElement(tag);
            stream.writeAttribute(kSfRangeOffset, range->start);
            stream.writeAttribute(kSfRangeDuration, range->duration);
            stream.endElement();
        }
        stream.startElement(kSfSceneFlags);
        stream.writeValue(_flags);
        stream.endElement();
        // The count covers enabled tracks only: three tracks with one disabled are written as 2.
        // The reader ignores the number, so nothing in the scene depends on it.
        std::uint32_t audioTracks = 0;
        for (auto it = begin_t<QVAudioTrack>(); it != end_t<QVAudioTrack>(); ++it)
            if (*it && (*it)->isEnabled(true, true))
                ++audioTracks;
        stream.startElement(kSfSceneAudioTracks);
        stream.writeValue(audioTracks);
        stream.endElement();
        if (QVTimeMarkerSet* markers = _rootChannel.getTimeMarkers())
            sfWriteChild(stream, *markers, false, true, true);
        sfWriteChild(stream, *_guides, false, true, true);
        // The sets are fetched from the editor just before they are written, since _curveSetLists
        // may lag behind what the window shows.
        if (!sfIsQuiet() && QVPreferenceManager::Instance()->getShouldSaveUISettings()) {
            getCurveSetListFromCurveEditor();
            sfWriteChild(stream, *_curveSetLists, false, true, true);
        }
        // Root nodes: the others first, then audio layers, then footage
        // layers, each of the two after a blank line.
        const auto writeNode = [&](QVSceneNode* node) {
            // The test sits in the shared helper so that all three passes below leave out nodes
            // flagged as not saved.
            if (node->getRootChannel()->testFlag(kQVChannelFlagNotSaved))
                return;
            sfWriteChild(stream, *node, false, true, c);
        };
        // The null test is needed in this pass only: a null entry fails both casts and would
        // otherwise reach writeNode. The reader appends nodes in file order, so roots held as
        // footage F, layer A, audio S are written A, S, F and come back in that order.
        for (QVSceneNode* node : _rootNodes)
            if (node && !dynamic_cast<QVFootageLayer*>(node) && !dynamic_cast<QVAudioLayer*>(node))
                writeNode(node);
        bool first = true;
        for (QVSceneNode* node : _rootNodes) {
            // A null entry also fails this cast, so the audio and footage passes need no test of
            // their own.
            if (!dynamic_cast<QVAudioLayer*>(node))
                continue;
            if (first)
                stream.writeBlankLine();
            first = false;
            writeNode(node);
        }
        first = true;
        for (QVSceneNode* node : _rootNodes) {
            if (!dynamic_cast<QVFootageLayer*>(node))
                continue;
            if (first)
                stream.writeBlankLine();
            first = false;
            writeNode(node);
        }
        stream.popScope();
    });
}

// The scene marks nothing for itself. It hands the call to each root node and to the publish
// settings, the parts it holds that take part in the marking.
void QVScene::markFactoriesForSerialization(KWSerializerWriteStream& stream, bool)
{
    for (QVSceneNode* node : _rootNodes)
        if (node)
            node->markFactoriesForSerialization(stream, false);
    _publishSettings->markFactoriesForSerialization(stream, false);
}

void QVScene::getCurveSetListFromCurveEditor()
{
    // The curve editor lives in the window of the window document: without
    // a document, a window document or an interface (a headless program) the
    // sets stay as they were read.
    if (!_document || !_document->getObjCDocument())
        return;
    // A hook that is not set counts as no interface. The hook is given _curveSetLists itself, so
    // writeBody has to make this call before it writes the list.
    if (const auto& save = QVObjCDocument::interfaceHooks().saveCurveSets)
        save(*_document->getObjCDocument(), *_curveSetLists);
}

// =============================================================================================
// Reading
// =============================================================================================

QVScene* QVScene::getSceneBeingRead() { return sfTSceneBeingRead; }

// The previous value is replaced, not stacked: only one scene at a time can be the one being read
// on a thread.
void QVScene::setSceneBeingRead(QVScene* scene) { sfTSceneBeingRead = scene; }

namespace {
// Unlike the scene being read, the limit is shared by all threads. Relaxed access is enough
// because no other data is published through it.
std::atomic<std::uint64_t> sfMaxObjectsRead{QVScene::kMaxObjectsRead};
}

std::uint64_t QVScene::getMaxObjectsRead() { return sfMaxObjectsRead.load(std::memory_order_relaxed); }

void QVScene::setMaxObjectsRead(std::uint64_t most)
{
    // Zero does not mean "no objects" or "no limit"; it brings back the built-in kMaxObjectsRead.
    sfMaxObjectsRead.store(most != 0 ? most : kMaxObjectsRead, std::memory_order_relaxed);
}

// Call this before making an object from the file. On false the stream has been aborted and the
// caller must return without creating anything. When no scene is being read on this thread,
// objects are admitted without being counted.
bool QVScene::admitObjectRead(KWSerializerReadStream& stream)
{
    QVScene* scene = sfTSceneBeingRead;
    if (!scene)
        return true;
    const std::uint64_t most = getMaxObjectsRead();
    // The count goes up before the comparison, so the limit itself is still allowed: with a limit
    // of 3 the third object passes and the fourth aborts the read.
    if (++scene->_objectsRead <= most)
        return true;
    stream.abort(KWString::ssprintf("the project holds more than %llu objects, the most a project may hold",
                                    static_cast<unsigned long long>(most)));
    return false;
}

// The scene keeps its own list whether or not it has a document, while the document, if there is
// one, gets the same entry as a load problem. Only the document's entry tells an unknown factory
// from other skipped elements.
void QVScene::noteSkippedElement(std::uint64_t line, const KWString& text, bool unknownFactory)
{
    _skippedElements.push_back(SkippedElement{line, text});
    if (_document)
        _document->addLoadProblem(unknownFactory ? QVLoadProblem::unknownFactory : QVLoadProblem::skippedElement,
                                  line, text);
}

bool QVScene::parseBegin(KWSerializerReadStream& stream)
{
    stream.pushScope(QVSceneScope);
    // Zero stands for "no such element in the file". The two IDs are only remembered during the
    // read, because the objects they name may come later in the file; parseEnd looks them up.
    _loadedCurrentObjectID = 0;
    _loadedActiveLayerID = 0;
    _isLoading = true;
    _num3DTextObjects = 0;
    _repairedIDs.clear();
    _skippedElements.clear();
    _objectsRead = 0;
    setSceneBeingRead(this);
    // The file brings its own project node; parseEnd makes one if not.
    for (auto it = _rootNodes.begin(); it != _rootNodes.end(); ++it) {
        auto* project = dynamic_cast<QVProjectNode*>(*it);
        if (!project)
            continue;
        {
            // The edit object lives in its own block, so it is gone before the calls below that
            // detach and delete the node.
            QVSceneTreeEdit edit;
            _rootNodes.erase(it);
        }
        // The node is taken out of the registry and the channel tree and loses its scene before it
        // is deleted, so that neither is left pointing at freed memory.
        unregisterNode(project);
        _rootChannel.removeDescendant(project->getRootChannel());
        project->setScene(nullptr);
        delete project;
        // The erase has invalidated the iterator, so the loop must end here.
        break;
    }
    return true;
}

bool QVScene::parseElement(KWSerializerReadStream& stream, KWStreamElement& element)
{
    if (element.getScopeTable() != QVSceneScope) {
        // Nothing of another vocabulary belongs here; what it holds must not
        // reach the scene's readers.
        noteSkippedElement(element.getLineNumber(),
                           KWString::ssprintf("unknown element \"%s\" in the scene", element.getName().c_str()));
        stream.skip();
        return true;
    }
    // Files up to major version 4 store times as frame counts; later ones store them as CMTime
    // values.
    const bool legacyTimes = stream.getMajorVersion() <= 4;
    const auto readRange = [&](KWTimeRange& range) {
        if (!legacyTimes) {
            stream.getAttributeAsCMTime(element, kSfRangeOffset, range.start);
            stream.getAttributeAsCMTime(element, kSfRangeDuration, range.duration);
            return;
        }
        // A time scale given by the stream wins over the scene's frame duration. With a scale of
        // 1001/30000, an offset of 30 frames becomes 30030/30000.
        const CMTime scale = stream.hasTimeScale() ? stream.getTimeScale() : _settings->getFrameDuration();
        double frames = 0;
        if (stream.getAttributeAsDouble(element, kSfRangeOffset, frames))
            sfTimeForFrames(frames, scale, range.start);
        // The variable still holds the offset if the duration attribute is missing. The test keeps
        // that number from being taken for a duration, and the range keeps the one it had.
        if (stream.getAttributeAsDouble(element, kSfRangeDuration, frames))
            sfTimeForFrames(frames, scale, range.duration);
    };

    QVSceneNode* node = nullptr;
    switch (element.getTag()) {
    case kSfSceneCurrentFrame:
        // Here the settings' frame duration is always the scale. It is the one held at this
        // moment, so a settings element has its effect only if it stands earlier in the file.
        if (legacyTimes) {
            double frames = 0;
            if (stream.getAsDouble(element, frames))
                sfTimeForFrames(frames, _settings->getFrameDuration(), _currentTime);
        } else {
            stream.getAsCMTime(element, _currentTime);
        }
        break;
    case kSfSceneCurrentObject: stream.getAsUInt32(element, _loadedCurrentObjectID); break;
    case kSfSceneActiveLayer: stream.getAsUInt32(element, _loadedActiveLayerID); break;
    case kSfSceneTimeRange:
        // The attributes are read a second time for the play range instead of copying the time
        // range. If one is missing, each range therefore keeps its own earlier value for it.
        readRange(_timeRange);
        // A time range is also the play range, until a play range follows.
        readRange(_playRange);
        break;
    case kSfScenePlayRange: readRange(_playRange); break;
    case kSfSceneFlags: stream.getAsUInt32(element, _flags); break;
    case kSfSceneRenderModel: {
        std::int32_t type = 0;
        if (stream.getAsInt32(element, type))
            _renderModel = KWRenderModel(type);
        break;
    }
    case kSfSceneExportSettings: stream.pushHandler(_exportSettings.get()); break;
    case kSfScenePublishSettings: stream.pushHandler(_publishSettings.get()); break;
    case kSfSceneSettingsElement: stream.pushHandler(_settings.get()); break;
    case kSfSceneGuideSet: stream.pushHandler(_guides.get()); break;
    // The root channel may hold no marker set yet, so one is made on demand. A second marker
    // element would be read into the same set.
    case kSfSceneTimeMarkerSet:
        if (!_rootChannel.getTimeMarkers())
            _rootChannel.setTimeMarkers(new QVTimeMarkerSet());
        stream.pushHandler(_rootChannel.getTimeMarkers());
        break;
    case kSfSceneCurveSets: {
        // The selection is an attribute of this element, so the scene reads it here; the handler
        // pushed below takes what is inside the element.
        std::uint32_t selected = 0;
        if (stream.getAttributeAsUInt32(element, kSfCurveSetsSelected, selected))
            _curveSetLists->setSelectedCurveSet(selected);
        stream.pushHandler(_curveSetLists.get());
        break;
    }
    case kSfSceneLayer:
    case kSfSceneGroup:
    case kSfSceneAudio:
    case kSfSceneFootage: {
        KWString name;
        std::uint32_t id = 0;
        stream.getAttributeAsString(element, kSfNodeName, name);
        // Without an ID (a damaged file) the node keeps the fresh one it
        // was made with.
        stream.getAttributeAsUInt32(element, kSfNodeID, id);
        // The check comes before the node is made, so an object over the limit costs no allocation
        // and leaves nothing to clean up.
        if (!admitObjectRead(stream))
            return true;
        // Only the four tags of these cases get here, so whatever is not a layer, group or audio
        // element is footage.
        const KWUUID& classID = element.getTag() == kSfSceneLayer   ? kSfLayerClassID
                                : element.getTag() == kSfSceneGroup ? kSfGroupClassID
                                : element.getTag() == kSfSceneAudio ? kSfAudioLayerClassID
                                                                  : kSfFootageLayerClassID;
        node = sfCreateNodeOfClass(classID, name, id);
        if (!node) {
            noteSkippedElement(element.getLineNumber(),
                               KWString::ssprintf("\"%s\" skipped: its class is not available",
                                                  element.getName().c_str()));
            stream.skip();
            return true;
        }
        if (id != 0)
            node->getRootChannel()->setID(id);
        break;
    }
    case kSfSceneSceneNode: {
        std::uint32_t factoryID = 0;
        std::uint32_t id = 0;
        KWString name;
        stream.getAttributeAsUInt32(element, kSfNodeFactoryID, factoryID);
        stream.getAttributeAsUInt32(element, kSfNodeID, id);
        stream.getAttributeAsString(element, kSfNodeName, name);
        if (!admitObjectRead(stream))
            return true;
        // A number that is not known and a factory of another kind both end as null here. The
        // message and the problem kind below keep this apart from a factory that was found but
        // made no node.
        auto* factory = dynamic_cast<QVSceneNodeFactory*>(QVFactories::getInstance().lookupFactory(factoryID));
        node = factory ? QVFxGenerator::createNodeForElement(*factory, stream, element, name, id) : nullptr;
        if (!node) {
            noteSkippedElement(element.getLineNumber(),
                               KWString::ssprintf("\"scenenode\" \"%s\" skipped: factory %u %s", name.toUTF8().c_str(),
                                                  factoryID,
                                                  factory ? "made no node" : "is not a known scene-node factory"),
                               !factory);
            stream.skip();
            return true;
        }
        if (id != 0)
            node->getRootChannel()->setID(id);
        // parseBegin has removed the project node the scene had before, so a match here comes from
        // the same file. The new node is not yet listed or registered, so deleting it is all that
        // is needed to drop it.
        if (dynamic_cast<QVProjectNode*>(node)) {
            for (QVSceneNode* held : _rootNodes) {
                if (!dynamic_cast<QVProjectNode*>(held))
                    continue;
                // A scene has one project node: the first one read stays.
                noteSkippedElement(element.getLineNumber(),
                                   KWString("a second project node was dropped (a scene has one)"));
                delete node;
                stream.skip();
                return true;
            }
        }
        break;
    }
    default:
        // "audioTracks" is recomputed when written; "360ProjectMode" lives
        // in the scene settings.
        if (element.getTag() != kSfSceneAudioTracks && element.getTag() != kSfScene360ProjectMode) {
            noteSkippedElement(element.getLineNumber(),
                               KWString::ssprintf("\"%s\" in the scene was not read", element.getName().c_str()));
        }
        stream.skip();
        break;
    }
    // Elements that only set a value or push a handler end here. What follows places a newly made
    // node.
    if (!node)
        return true;

    // The project node goes first whatever its place in the file; every
    // other node keeps the file's order.
    QVChannelBase* root = node->getRootChannel();
    // The node list and the channel tree get the node at the same end, which keeps their orders
    // alike. A file with A, project, B gives project, A, B in both.
    if (dynamic_cast<QVProjectNode*>(node)) {
        QVSceneNode::placeInList(_rootNodes, _rootNodes.begin(), node);
        _rootChannel.push_front(root);
    } else {
        QVSceneNode::placeInList(_rootNodes, _rootNodes.end(), node);
        _rootChannel.push_back(root);
    }
    node->setOwner(nullptr);
    root->resetFlag(kQVChannelFlagNameUnset);
    // Registration has to follow the setID calls above, since nodes are looked up by ID. An ID
    // that another object already holds is settled in parseEnd.
    registerNode(node);
    // While the scene is read, parseEnd links every node's dependencies once
    // the nodes hold what the file gives them; linking the node now, before
    // it is read, would be undone there.
    if (!testFlag(kFlagDependenciesSuspended) && !_isLoading) {
        if (QVSceneNode* parent = node->getParent())
            addNodeDependency(node->getInstanceID(), parent->getInstanceID());
        addAllDependencies(node);
    }
    // From here the node reads its own content, so it is already placed and registered while its
    // children arrive.
    stream.pushHandler(node);
    return true;
}

// Walks the whole channel tree below the folder and feeds the IDs it meets to the generator, so
// that IDs handed out later do not collide with ones from the file.
void QVScene::raiseIDGeneratorAbove(const QVChannelFolder* folder)
{
    if (!folder)
        return;
    const std::uint32_t id = folder->getID();
    // The built-in behaviours take their IDs from their own range at the
    // top: raising the counter to them would pin it there.
    const bool builtIn = dynamic_cast<const QVChannelObjectRootBase*>(folder) && QVSimulationBehavior::isBuiltInID(id);
    // Only the object's own ID is left out. The channels below a built-in behaviour are still
    // walked and counted.
    if (!builtIn)
        QVChannelBase::updateIDGenerator(id);
    // isFolder answers as a cast to a folder would, without the cast's cost
    // on every leaf channel.
    for (const QVChannelBase* child : folder->getChildren()) {
        if (!child)
            continue;
        if (child->isFolder())
            raiseIDGeneratorAbove(static_cast<const QVChannelFolder*>(child));
        else
            QVChannelBase::updateIDGenerator(child->getID());
    }
}

// Gives a new ID to each object in this tree whose ID is registered to a different object. The
// object that registered first keeps its ID, and one whose ID is free or already its own is left
// alone.
void QVScene::renumberObjectsWithDuplicateIDs(QVChannelFolder* folder)
{
    if (!folder)
        return;
    if (auto* root = dynamic_cast<QVChannelObjectRootBase*>(folder)) {
        QVObjectManipulator* own = root->getManipulator();
        const std::uint32_t oldID = root->getID();
        QVObjectManipulator* holder = _nodeMap[oldID];
        // Suppose A is registered as 40 and B arrives with 40 too. If nextID gives 96, B becomes
        // 96, and the pair 40, 96 is kept with B's name in _repairedIDs.
        if (own && holder && holder != own) {
            const std::uint32_t newID = QVChannelBase::nextID();
            root->setID(newID);
            const std::map<std::uint32_t, std::uint32_t> renamed{{oldID, newID}};
            // Only the renumbered object is told of the change. References to the old ID held
            // elsewhere go on meaning the object that kept it.
            own->updateReferenceIDs(renamed);
            _repairedIDs.push_back(RepairedID{oldID, newID, own->getName()});
            if (_document)
                _document->addLoadProblem(QVLoadProblem::correction, 0,
                                          KWString::ssprintf("\"%s\" had the ID %u of another object; it now has %u",
                                                             own->getName().toUTF8().c_str(), oldID, newID));
        }
    }
    // The search goes on below an object whether or not it was renumbered, because objects nested
    // in it can clash on their own. The flag test spares the cast for leaf channels.
    for (QVChannelBase* child : folder->getChildren())
        if (child && child->testFlag(kQVChannelFlagFolder))
            if (auto* sub = dynamic_cast<QVChannelFolder*>(child))
                renumberObjectsWithDuplicateIDs(sub);
}

// parseEnd follows the pointers in this list, so an object that goes away during the read must be
// taken out first. An object that is not listed is ignored.
void QVScene::removeObjectFromLoadObjectsWithDuplicateIDs(QVObjectManipulator* object)
{
    auto at = std::find(_duplicateIDObjects.begin(), _duplicateIDObjects.end(), object);
    if (at != _duplicateIDObjects.end())
        _duplicateIDObjects.erase(at);
}

bool QVScene::parseEnd(KWSerializerReadStream&)
{
    // This must come before the renumbering: nextID could otherwise hand out an ID that another
    // object in the file already uses.
    raiseIDGeneratorAbove(&_rootChannel);

    std::vector<QVObjectManipulator*> duplicates;
    // The member list is emptied before the walk, so a registration that adds to it or removes
    // from it cannot disturb the loop.
    duplicates.swap(_duplicateIDObjects);
    for (QVObjectManipulator* object : duplicates) {
        // The ID is repaired first and the object registered after it, so that it is entered under
        // the ID it keeps.
        renumberObjectsWithDuplicateIDs(object->getRootChannel());
        if (auto* node = dynamic_cast<QVSceneNode*>(object))
            registerNode(node);
        else
            registerObject(object);
    }

    // The lookup waits until the repaired objects are registered too. If the saved ID was a shared
    // one, it finds the object that kept the ID.
    _currentObject = getNode(_loadedCurrentObjectID);
    // An active layer must be a group, so an ID that names another kind of node gives null, as
    // does one that is not found.
    _activeLayer = dynamic_cast<QVGroup*>(getNode(_loadedActiveLayerID));
    _isLoading = false;
    setSceneBeingRead(nullptr);
    // Dependencies are recorded by instance ID, so they are built only now that the duplicates
    // have their final IDs.
    recalcDependencies();
    // Registration during the reading left this to the end.
    sceneDidChange();

    bool hasProjectNode = false;
    for (QVSceneNode* node : _rootNodes)
        hasProjectNode |= dynamic_cast<QVProjectNode*>(node) != nullptr;
    if (!hasProjectNode)
        createProjectNode(true);

    // A copy: loading hooks may not change the list, but must not break the
    // walk if one does.
    const std::vector<QVSceneNode*> roots(_rootNodes.begin(), _rootNodes.end());
    // The hooks run once IDs, dependencies and the project node are in place, so a node may look
    // at the rest of the scene from its hook.
    for (QVSceneNode* node : roots)
        if (node)
            node->didFinishLoadingIntoScene();
    _publishSettings->didFinishLoadingIntoScene();
    has3DObjects(true);
    return true;
}

// Without a recount the answer is the one from the last recount, so after adding or removing
// cameras or lights a caller has to ask for a new one. parseEnd does this once the loading hooks
// have run.
bool QVScene::has3DObjects(bool recount)
{
    if (!recount)
        return _has3DObjectsCache;
    bool found = false;
    // One camera or light settles the answer, so the walk stops at the first; only a scene without
    // either is walked to its end.
    for (auto it = begin(); it != end() && !found; ++it)
        found = dynamic_cast<QVCamera*>(*it) || dynamic_cast<QVLight*>(*it);
    _has3DObjectsCache = found;
    return found;
}
