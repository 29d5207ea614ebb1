// Turning a project into another kind of document (composition, generator,
// transition, effect, title): the menu actions, the conversions with their
// drop-zone arrangements, and the one frame every conversion and its undo
// run in; and the save offered after a conversion.

#include <Talvex/Document/QVObjCDocument.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVSaveManager.h>

#include <runtime/FileSystem.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <runtime/PropertyList.h>
#include <runtime/UndoManager.h>

#include <cstdio>
#include <filesystem>

namespace {

// Posted by convertProjectTypeWithBlock once undo registration is back on, but before the change
// count moves and before the undo step is added, so observers run ahead of both.
constexpr std::uint32_t kConvertedNotification = 0x80018;

// Conversions run inside this state: the scene of the document, the record
// being filled.
struct Conversion {
    // Both references belong to the caller. runInScene builds a Conversion on its stack for one
    // call of the body, so neither a Conversion nor a reference to it may be kept after that call.
    QVScene& scene;
    QVDocumentTypeUndoParams& record;

    // ID 0 stands for no node. An unknown ID, or an object that is not an image element, gives
    // null too, so callers need one null test for all three cases.
    QVImageElement* element(std::uint32_t id) const
    {
        return id ? dynamic_cast<QVImageElement*>(scene.getObject(id)) : nullptr;
    }

    // Does nothing for 0 or an unknown ID, so the result of a failed layer lookup can be passed
    // straight in. The conversions select a layer before the scene's create calls, which are given
    // no parent; keep that order.
    void select(std::uint32_t id) const
    {
        if (QVObjectManipulator* object = id ? scene.getObject(id) : nullptr)
            scene.selectObject(object, false, false);
    }

    // The layer (top-level group) that holds the node when it is an image
    // element, else 0.
    std::uint32_t layerHolding(std::uint32_t id) const
    {
        QVImageElement* zone = element(id);
        QVSceneNode* root = zone ? zone->getRootAncestor() : nullptr;
        // An element that is its own root has no layer, and a root that is not a group does not
        // count as one. Both give 0, which select() ignores.
        return root && root != zone && dynamic_cast<QVGroup*>(root) ? root->getObjectID() : 0;
    }

    // Converts the drop zone to `type`; records the change when it happened
    // (or always, when asked).
    void convert(std::uint32_t id, int type, bool recordAlways = false) const
    {
        QVImageElement* zone = element(id);
        if (!zone)
            return;
        QVDropZoneTypeUndoParams change;
        // The conversion stands left of the || and so runs whatever recordAlways says; the flag
        // only decides whether an unchanged zone is still recorded. The conversions pass true for
        // kept sources, so the record has an entry even for a source that already had the right
        // type.
        if (zone->convertDropZoneToDropZoneTypeValue(type, false, change) || recordAlways)
            record.dropZoneChanges.push_back(change);
    }

    // Every drop zone back to a background one, except those kept.
    void convertOthersToBackground(std::uint32_t keep1 = 0, std::uint32_t keep2 = 0) const
    {
        // With zones 4, 7 and 9 and keep1 = 7, zones 4 and 9 are converted and 7 is left for the
        // caller to give its new type, so it is not converted twice or recorded twice. A keep
        // value of 0 keeps nothing.
        for (std::uint32_t id : scene.getAllDropZones())
            if (id != keep1 && id != keep2)
                convert(id, QVImageElement::kDropZonePlain);
    }

    // A zero ID means that nothing was made, for example because a layer already existed. It is
    // dropped here so that callers can pass each create result without a test.
    void created(std::uint32_t id) const
    {
        if (id)
            record.createdNodeIDs.push_back(id);
    }
};

QVDocumentTypeUndoParams startRecord(QVDocument& document, QVDocumentType target)
{
    QVDocumentTypeUndoParams record;
    // Must be read before setDocumentType below, or both fields of the record would hold the
    // target type. The document has its new type already when the scene part of a conversion runs.
    record.previousType = static_cast<std::int32_t>(document.getDocumentType());
    record.targetType = static_cast<std::int32_t>(target);
    document.setDocumentType(target);
    return record;
}

void runInScene(QVScene* scene, QVDocumentTypeUndoParams& record, const std::function<void(Conversion&)>& body)
{
    // Without a scene the body is skipped and the record keeps just the types and arguments stored
    // before this call; the document type has changed all the same.
    if (!scene)
        return;
    Conversion conversion{*scene, record};
    // The body starts with an empty selection and may select layers freely to steer what it
    // creates, since the earlier selection is put back afterwards.
    scene->clearSelectionThenCallBlockThenRestoreSelection([&] {
        body(conversion);
        return true;
    });
}

} // namespace

KWString QVObjCDocument::localizedSummaryForConversionFromDocumentType(int fromType, int toType)
{
    // Indexed by the document type number, so the order must follow the type values from 0 to 4.
    static const char* const kNames[] = {"Composition", "Generator", "Transition", "Effect", "Title"};
    // Keeps both array indexes in range. Targets start at 2, so converting to a composition or a
    // generator has no summary and gives an empty string, as does converting a type to itself.
    // From 0 to 3 gives the key "Convert Project Type: from: Composition to: Effect".
    if (fromType < 0 || fromType > 4 || toType < 2 || toType > 4 || fromType == toType)
        return KWString();
    const std::string key = std::string("Convert Project Type: from: ") + kNames[fromType] + " to: " + kNames[toType];
    return QVLocalizedString(KWString(key));
}

// False without a document, and for the type the project already has; each other target is
// allowed.
bool QVObjCDocument::validateConvertProjectItem(int targetType) const
{
    return _document && static_cast<int>(_document->getDocumentType()) != targetType;
}

// Compositions and generators need no source zone, so these two actions convert at once. The other
// three open a sheet, and their conversion runs in the matching SheetDidEnd method.
void QVObjCDocument::convertProjectToComposition()
{
    convertProjectTypeWithBlock([this] { return convertProjectToCompositionOrGenerator(false); });
}

void QVObjCDocument::convertProjectToGenerator()
{
    convertProjectTypeWithBlock([this] { return convertProjectToCompositionOrGenerator(true); });
}

void QVObjCDocument::convertProjectToEffect()
{
    // Converts nothing by itself: with no sheet hook set the action has no effect.
    if (showConversionSheet)
        showConversionSheet(*this, kQVDocumentTypeEffect);
}

void QVObjCDocument::convertProjectToTitle()
{
    if (showConversionSheet)
        showConversionSheet(*this, kQVDocumentTypeTitle);
}

void QVObjCDocument::convertProjectToTransition()
{
    if (showConversionSheet)
        showConversionSheet(*this, kQVDocumentTypeTransition);
}

void QVObjCDocument::convertToEffectSheetDidEnd(int result, bool newSource, std::uint32_t sourceID)
{
    // A result other than 1 leaves the project untouched. Capturing the arguments by reference is
    // sound because convertProjectTypeWithBlock calls its block before it returns.
    if (result == 1)
        convertProjectTypeWithBlock([&] { return convertProjectToEffectWithNodeID(sourceID, newSource); });
}

void QVObjCDocument::convertToTitleSheetDidEnd(int result, bool newSource, bool noSource, std::uint32_t sourceID)
{
    // The sheet gives newSource before noSource, while the conversion takes noSource first. Both
    // are bool, so the compiler would not notice a swap.
    if (result == 1)
        convertProjectTypeWithBlock([&] { return convertProjectToTitleWithNodeID(sourceID, noSource, newSource); });
}

void QVObjCDocument::convertToTransitionSheetDidEnd(int result, bool newA, std::uint32_t idA, bool newB,
                                                    std::uint32_t idB)
{
    // The conversion takes the two IDs first and then the two flags, unlike the paired order of
    // the sheet's answer.
    if (result == 1)
        convertProjectTypeWithBlock([&] { return convertProjectToTransitionWithNodeIDA(idA, idB, newA, newB); });
}

// Scene edits made by the block register no undo steps of their own; one QVDocumentTypeUndo built
// from the returned record stands for the whole conversion. Undo and redo pass through here as
// well and are told apart near the end by the undo manager's state.
QVDocumentTypeUndoParams
QVObjCDocument::convertProjectTypeWithBlock(const std::function<QVDocumentTypeUndoParams()>& block)
{
    QVScene* scene = _document ? _document->getScene() : nullptr;
    rt::UndoManager* undo = undoManager();
    // Running renders are stopped before the block starts changing the scene.
    if (scene)
        scene->abortRenders(true);
    // Paired with enableUndoRegistration below. There is no return between the two, and none may
    // be added, or the document would stop recording undo steps.
    if (undo)
        undo->disableUndoRegistration();

    QVDocumentTypeUndoParams record = block();

    if (scene) {
        // The zones are listed again after the block, so those it has just created are included.
        // Each gets its channels brought in line with its new type.
        for (std::uint32_t id : scene->getAllDropZones()) {
            if (auto* zone = dynamic_cast<QVImageElement*>(scene->getObject(id))) {
                zone->updateDropZoneTypeChannels(false);
                zone->showHideDropZoneChannels(false);
            }
        }
        // Comes after the loop so that it works on the final arrangement of zones, and before the
        // footage that no zone uses is removed.
        scene->recalcDependencies();
        // A failure is reported and the conversion carries on.
        if (!scene->deleteUnusedDropZoneFootage(QVLocalizedString("Undo Remove Unused Media")))
            std::fputs("Failed to delete unused drop zone footage\n", stderr); // never into a command's output
    }
    // The converted project is a new, untitled document of this version.
    setFileURL(std::string());
    if (_document)
        _document->setDisplayVersion(KWString(QVDocument::applicationVersionString()));

    // Has to come before addToUndo below, which would otherwise add its step while registration is
    // still off.
    if (undo)
        undo->enableUndoRegistration();
    if (_document)
        _document->postNotification(kConvertedNotification);

    // Without an undo manager both flags are false and the conversion counts as an ordinary
    // change.
    const bool undoing = undo && undo->isUndoing();
    const bool redoing = undo && undo->isRedoing();
    updateChangeCount(undoing ? Change::undone : redoing ? Change::redone : Change::done);
    // Undoing the last step that was left brings the document back to its untouched state.
    if (undoing && !undo->canUndo())
        setUntouched(true);
    // No step is added during an undo or a redo, because the step being run already stands for
    // this conversion.
    if (!undoing && !redoing && _document)
        _document->addToUndo(new QVDocumentTypeUndo(_document.get(), record),
                             QVLocalizedString("Undo Convert Project Type"));
    // The untitled result starts an autosave history of its own.
    releaseAutosaveHistory();
    return record;
}

QVDocumentTypeUndoParams QVObjCDocument::convertProjectToCompositionOrGenerator(bool generator)
{
    if (!_document)
        return {};
    QVDocumentTypeUndoParams record =
        startRecord(*_document, generator ? kQVDocumentTypeGenerator : kQVDocumentTypeComposition);
    runInScene(_document->getScene(), record, [](Conversion& c) {
        // Prefers the layer that fits the project's 360 status, then the first layer of the
        // non-360 kind. If there is neither, layer stays 0 and nothing is selected.
        std::uint32_t layer = c.scene.getFirstLayerGroupBasedOn360ProjectStatus();
        if (!layer)
            layer = c.scene.getFirstLayerGroupOf360Kind(false);
        c.select(layer);
        // No zone is kept and no node is created, so this record lists zone changes but no created
        // nodes.
        c.convertOthersToBackground();
    });
    return record;
}

QVDocumentTypeUndoParams QVObjCDocument::convertProjectToEffectWithNodeID(std::uint32_t sourceID,
                                                                          bool createNewEffectSource)
{
    if (!_document)
        return {};
    QVDocumentTypeUndoParams record = startRecord(*_document, kQVDocumentTypeEffect);
    // The arguments are stored before the scene work, so the record has them even when the
    // document has no scene. sourceID is recorded also when a new source is made, though the scene
    // work then ignores it.
    record.effectSourceID = sourceID;
    record.createNewEffectSource = createNewEffectSource;
    runInScene(_document->getScene(), record, [&](Conversion& c) {
        std::uint32_t createdLayer = 0;
        std::uint32_t layer = 0;
        if (createNewEffectSource) {
            createdLayer = c.scene.createLayerIfNoneExistsBasedOn360ProjectStatus();
            // A zero createdLayer means that a layer was there already, so the first existing one
            // is used. createdLayer itself stays 0, which keeps the existing layer out of the
            // created nodes.
            layer = createdLayer ? createdLayer : c.scene.getFirstLayerGroupBasedOn360ProjectStatus();
        } else {
            layer = c.layerHolding(sourceID);
        }
        c.select(layer);
        // Must run before the new source is created: the loop walks all drop zones in the scene
        // and would turn the new one into a background zone.
        c.convertOthersToBackground(createNewEffectSource ? 0 : sourceID);
        if (createNewEffectSource)
            c.created(c.scene.createEffectSourceDropZone());
        else
            c.convert(sourceID, QVImageElement::kDropZoneEffectSource, true);
        // Recorded after the zone, so the list names the zone ahead of the layer made for it.
        c.created(createdLayer);
    });
    return record;
}

QVDocumentTypeUndoParams QVObjCDocument::convertProjectToTitleWithNodeID(std::uint32_t sourceID, bool noTitleSource,
                                                                         bool createNewTitleSource)
{
    if (!_document)
        return {};
    QVDocumentTypeUndoParams record = startRecord(*_document, kQVDocumentTypeTitle);
    // noTitleSource outranks createNewTitleSource: with both set a layer may be made, but no
    // source zone. With neither set, sourceID names the zone to keep.
    record.titleSourceID = sourceID;
    record.noTitleSource = noTitleSource;
    record.createNewTitleSource = createNewTitleSource;
    runInScene(_document->getScene(), record, [&](Conversion& c) {
        std::uint32_t createdLayer = 0;
        std::uint32_t layer = 0;
        if (createNewTitleSource) {
            createdLayer = c.scene.createLayerIfNoneExistsBasedOn360ProjectStatus();
            layer = createdLayer ? createdLayer : c.scene.getFirstLayerGroupBasedOn360ProjectStatus();
        } else {
            // A title may have no source at all, in which case layerHolding finds nothing and the
            // first layer is selected instead.
            layer = c.layerHolding(sourceID);
            if (!layer)
                layer = c.scene.getFirstLayerGroupBasedOn360ProjectStatus();
        }
        c.select(layer);
        // With noTitleSource set and sourceID 12, keepSource is false, so zone 12 becomes a
        // background zone like the others and the source step below is skipped.
        const bool keepSource = !noTitleSource && !createNewTitleSource;
        c.convertOthersToBackground(keepSource ? sourceID : 0);
        if (!noTitleSource) {
            if (createNewTitleSource) {
                c.created(c.scene.createTitleSourceDropZone());
            } else {
                c.convert(sourceID, QVImageElement::kDropZoneEffectSource, true);
                c.select(c.layerHolding(sourceID));
            }
        }
        c.created(createdLayer);
        // Ensures that a title has some text to edit. The check comes last and adds a text only
        // when the scene has none.
        if (c.scene.getAllTextInputElements().empty()) {
            // A second, nested clearing, so that just the text's layer is selected and not the
            // source's layer chosen above.
            c.scene.clearSelectionThenCallBlockThenRestoreSelection([&] {
                std::uint32_t textLayer = c.scene.getFirstLayerGroupOf360Kind(false);
                std::uint32_t madeLayer = 0;
                // madeLayer is set only when a layer has to be made here. For an existing layer it
                // stays 0 and created() below skips it.
                if (!textLayer)
                    textLayer = madeLayer = c.scene.createLayerSelected();
                c.select(textLayer);
                c.created(c.scene.createTitleText());
                c.created(madeLayer);
                return true;
            });
        }
    });
    return record;
}

QVDocumentTypeUndoParams QVObjCDocument::convertProjectToTransitionWithNodeIDA(std::uint32_t idA, std::uint32_t idB,
                                                                               bool createNewA, bool createNewB)
{
    if (!_document)
        return {};
    QVDocumentTypeUndoParams record = startRecord(*_document, kQVDocumentTypeTransition);
    record.transitionAID = idA;
    record.transitionBID = idB;
    record.createNewA = createNewA;
    record.createNewB = createNewB;
    runInScene(_document->getScene(), record, [&](Conversion& c) {
        std::uint32_t createdLayer = 0;
        // With two new sources there is no kept zone to follow, so the first layer is used, or one
        // is made. This is the one case in which createdLayer can be other than 0.
        if (createNewA && createNewB) {
            createdLayer = c.scene.createLayerIfNoneExistsBasedOn360ProjectStatus();
            c.select(createdLayer ? createdLayer : c.scene.getFirstLayerGroupBasedOn360ProjectStatus());
        } else {
            // Selects the layer of the kept source, so that a new zone starts out there. When both
            // are kept, A's layer is used; with a new A and a kept B, it is B's.
            c.select(c.layerHolding(!createNewA ? idA : idB));
        }
        // Only kept sources are spared, and this has to run before any zone is created below, for
        // the loop would convert the new ones too.
        c.convertOthersToBackground(createNewA ? 0 : idA, createNewB ? 0 : idB);
        if (createNewA && createNewB) {
            // B is made before A, so B's ID also comes first among the created nodes.
            c.created(c.scene.createTransitionDropZoneOfType(QVImageElement::kDropZoneTransitionB));
            c.created(c.scene.createTransitionDropZoneOfType(QVImageElement::kDropZoneTransitionA));
        } else if (createNewA) {
            c.convert(idB, QVImageElement::kDropZoneTransitionB, true);
            c.created(c.scene.createTransitionDropZoneOfType(QVImageElement::kDropZoneTransitionA));
        } else if (createNewB) {
            c.convert(idA, QVImageElement::kDropZoneTransitionA, true);
            c.created(c.scene.createTransitionDropZoneOfType(QVImageElement::kDropZoneTransitionB));
        } else {
            c.convert(idA, QVImageElement::kDropZoneTransitionA, true);
            c.convert(idB, QVImageElement::kDropZoneTransitionB, true);
        }
        // A new source goes beside the one that was kept.
        if (createNewA != createNewB) {
            // The nodes are looked up by their role as A and B, which works alike for the kept
            // zone and for the one just created.
            QVSceneNode* a = c.scene.getNode(c.scene.getTransitionA());
            QVSceneNode* b = c.scene.getNode(c.scene.getTransitionB());
            // The new zone moves and the kept one stays as the anchor. A new A goes before B and a
            // new B goes after A, so either way A ends up ahead of B in the same group.
            QVSceneNode* moved = createNewA ? a : b;
            QVSceneNode* anchor = createNewA ? b : a;
            auto* from = moved ? dynamic_cast<QVGroup*>(moved->getParent()) : nullptr;
            auto* into = anchor ? dynamic_cast<QVGroup*>(anchor->getParent()) : nullptr;
            // Both zones need a group as parent, and they must be different nodes; otherwise the
            // new zone stays where it was created. from and into may be the same group, in which
            // case the move just reorders it.
            if (from && into && moved != anchor) {
                from->removeDescendant(moved);
                if (createNewA)
                    into->addDescendantBefore(moved, anchor);
                else
                    into->addDescendantAfter(moved, anchor);
            }
        }
        c.created(createdLayer);
    });
    return record;
}

// --- Saving after a conversion ------------------------------------------------------------------

namespace {

/// The context entries a completion reads; a missing context or entry
/// reads as no deletion, no old file and type 0.
struct ConvertedSaveContext {
    bool shouldDelete = false;
    std::string oldFile;
    std::int64_t previousType = 0;

    explicit ConvertedSaveContext(const rt::PropertyList* context)
    {
        // The defaults then stand, with shouldDelete false, so a lost context cannot lead to a
        // deletion.
        if (!context)
            return;
        shouldDelete = context->valueForKey(QVObjCDocument::kConvertShouldDeleteOldProjectKey).boolValue();
        oldFile = context->valueForKey(QVObjCDocument::kConvertOldFileURLKey).string();
        previousType = context->valueForKey(QVObjCDocument::kConvertPreviousTypeKey).integerValue();
    }
};

/// The absolute, resolved form of a path that may not exist any more: its
/// folder resolved, its name kept.
std::string convertedResolved(const std::string& path)
{
    if (std::string resolved = rt::FileSystem::resolvePath(path); !resolved.empty())
        return resolved;
    // Reached when the path itself does not resolve, for instance because the file is gone. If
    // /a/link leads to /a/real, then /a/link/Old.plxn becomes /a/real/Old.plxn. When the folder
    // does not resolve either, the path comes back unchanged.
    const std::string folder = rt::FileSystem::resolvePath(rt::FileSystem::parentFolder(path));
    return folder.empty() ? path : rt::FileSystem::join(folder, rt::FileSystem::lastComponent(path));
}

/// Deletes path (confined to the folder holding it) unless the new file lies
/// inside it or it is the media folder of the new project; logs a failure.
void convertedRemove(const std::string& path, const std::string& newFile, const std::string& newMediaFolder)
{
    const std::string target = convertedResolved(path);
    // Compares paths as text, so the caller has to pass newFile already resolved and
    // newMediaFolder built from it. Without this test, removing the old project's folder could
    // take the new project with it.
    if (rt::FileSystem::isInside(target, newFile) || target == newMediaFolder) {
        rt::Log::warning(path + " was not deleted: the converted project was saved there");
        return;
    }
    // A failed removal is logged and not passed on, so the caller carries on with its next path.
    const rt::FileSystem::Result removed = rt::FileSystem::removeConfined(rt::FileSystem::parentFolder(target), target);
    if (!removed)
        rt::Log::warning(path + " was not deleted: " + removed.reason);
}

bool convertedFolderIsEmpty(const std::string& folder)
{
    std::error_code error;
    // A path that is not a folder, or one that cannot be read, counts as not empty. In doubt the
    // caller therefore keeps the folder.
    return std::filesystem::is_directory(folder, error) && std::filesystem::is_empty(folder, error) && !error;
}

} // namespace

void QVObjCDocument::conditionallySaveConvertedDocumentFrom(const std::string& oldFileURL, std::uint32_t previousType)
{
    if (!_document)
        return;
    // A project that had no file gets no save offer; just its autosave history is released.
    if (!oldFileURL.empty()) {
        rt::PropertyList::Dictionary context;
        // Nothing asks for the old project to go: the converted document is
        // saved beside it.
        context[kConvertShouldDeleteOldProjectKey] = rt::PropertyList(false);
        context[kConvertOldFileURLKey] = rt::PropertyList(oldFileURL);
        context[kConvertPreviousTypeKey] = rt::PropertyList(static_cast<std::int64_t>(previousType));
        // The document forgets the old path so that the save asks for a new place. From here on
        // the old path lives in the context alone.
        setFileURL(std::string());
        offerConvertedSave(std::make_shared<const rt::PropertyList>(std::move(context)));
    }
    releaseAutosaveHistory();
}

void QVObjCDocument::offerConvertedSave(const std::shared_ptr<const rt::PropertyList>& context)
{
    // The callback keeps the context alive until the save has answered.
    rt::DidSaveCallback completion = [this, context](rt::Document& document, bool didSave, void* info) {
        convertProjectCompletedSavedDocument(document, didSave, info);
    };
    // The callback's info is a plain void pointer, hence the cast. The completion turns it back
    // into a const pointer and only reads from it.
    void* info = const_cast<rt::PropertyList*>(context.get());
    // Templates are saved through their own sheet; the media folder setup and the save panel below
    // are for compositions.
    if (getType() != kQVDocumentTypeComposition) {
        saveTemplateWithDelegate(std::move(completion), info);
        return;
    }
    stopPlayBack();
    // Collecting into a folder is set on the document and on the shared manager before the panel
    // starts, so it is the method in force when the panel is prepared.
    setHasMediaFolder(true);
    QVSaveManager::sharedInstance().setSaveMethod(kQVCollectIntoFolder);
    setSavePanelRan(true, kQVCollectIntoFolder);
    runModalSavePanelForSaveOperation(rt::SaveOperation::saveAs, std::move(completion), info);
}

void QVObjCDocument::convertProjectCompletedSavedDocument(rt::Document&, bool didSave, void* contextInfo)
{
    const auto* context = static_cast<const rt::PropertyList*>(contextInfo);
    const ConvertedSaveContext read(context);
    if (!didSave) {
        // A null context reads as shouldDelete false, so past this test context is not null and
        // can be dereferenced below.
        if (!read.shouldDelete || read.oldFile.empty())
            return;
        // The old project goes only once the new one is saved: ask again.
        auto again = std::make_shared<const rt::PropertyList>(*context);
        // The offer runs later from the main loop, when this document may be gone and the old
        // context released. It therefore works on its own copy of the context and tests this token
        // before touching the document.
        std::weak_ptr<int> alive = _conversionAlive;
        auto offer = [this, again, alive] {
            if (!alive.expired())
                offerConvertedSave(again);
        };
        // Posted rather than called, so the current save finishes before the next one starts.
        // Without a main loop the question is not asked again.
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->post(std::move(offer));
        return;
    }
    // Deleting takes an explicit request, an old path and a new path. The context built by
    // conditionallySaveConvertedDocumentFrom carries false, so a save offered from there ends
    // here.
    if (!read.shouldDelete || read.oldFile.empty() || fileURL().empty())
        return;
    const std::string newFile = convertedResolved(fileURL());
    const std::string oldFile = convertedResolved(read.oldFile);
    // The same file under another spelling is the same file.
    if (fileURLStringForPath(oldFile) == fileURLStringForPath(newFile) || oldFile == newFile)
        return;
    // If old and new project share the folder /p, they share its media folder as well.
    // convertedRemove compares against this path and keeps the folder in that case.
    const std::string newMedia = rt::FileSystem::join(rt::FileSystem::parentFolder(newFile),
                                                      QVLocalizedString("Channel Image Element Footage Folder").toUTF8());
    convertedRemove(oldFile, newFile, newMedia);
    const std::string folder = rt::FileSystem::parentFolder(oldFile);
    if (read.previousType != kQVDocumentTypeComposition) {
        // A template lives in a folder of its own, inside its category's.
        const std::string category = rt::FileSystem::parentFolder(folder);
        convertedRemove(folder, newFile, newMedia);
        // For /T/Cat/Old/Old.plxn the folder is /T/Cat/Old and the category /T/Cat. The category
        // goes only if the folder is really gone and nothing else is left beside it.
        if (!rt::FileSystem::exists(folder) && convertedFolderIsEmpty(category))
            convertedRemove(category, newFile, newMedia);
    } else {
        // For a composition the folder itself stays, since it may hold other files; just the media
        // folder beside the old project goes.
        convertedRemove(rt::FileSystem::join(folder, QVLocalizedString("Channel Image Element Footage Folder").toUTF8()),
                        newFile, newMedia);
    }
}
