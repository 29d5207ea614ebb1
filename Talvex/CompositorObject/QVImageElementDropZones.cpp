// Changing what kind of drop zone an image element is: the test whether a
// change may run, the change itself with the record its undo needs, and
// the type selectors; the empty zone's grid and the zone's transform.

#include <Talvex/CompositorObject/QVImageElement.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChanFootageRefWithPicker.h>
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVFootageLayer.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Undo/QVDropZoneTypeUndo.h>

#include <Talvex/RenderEngine/QVRenderParams.h>

#include <footloom/FLClip.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWGetColorInColorSpace.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <nimbrel/core/NBNode.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelUint32.h>
#include <pictora/RSNimbrel.h>
#include <reelbase/HostBridge.h>
#include <reelbase/RBHostVideo.h>
#include <reelbase/RBMediaRefChannel.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// An element outside a scene or document is treated as part of a composition, so no caller has to
// handle a missing document.
QVDocumentType documentTypeOf(const QVImageElement& element)
{
    QVScene* scene = element.getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    return document ? document->getDocumentType() : kQVDocumentTypeComposition;
}

// An element without footage counts as not having default footage, which matters to the renaming
// in convertDropZoneToDropZoneTypeValue().
bool isDefaultFootage(const QVImageElement& element)
{
    QVFootage* footage = element.getFootage();
    return footage && QVImageElement::isDefaultDropZoneFootage(footage->getURL());
}

// The element takes `name` with an index appended, as a name the user did
// not choose.
void renameWithIndex(QVImageElement& element, const KWString& name)
{
    // The name has to be set first, because the index is appended to whatever name the element has
    // at that moment.
    element.setName(name, false);
    element.appendIndexToName();
    if (QVChannelObjectRootBase* root = element.getRootChannel())
        root->setNameUnset(false);
}

} // namespace

// -1 stands for "not a drop zone" wherever a type value is passed. The stored type alone cannot
// tell, since it may outlive the zone being switched off.
int QVImageElement::getDropZoneTypeValue() const { return isDropZone() ? getDropZoneType() : -1; }

// Brings every selector in line with the zone's present type. The indices written here must match
// the positions in getDropTypeSelectorValues(). A transition B zone, for example, sets the
// transition list without "off" to 2, and the effect list, which does not offer that type, to 0.
void QVImageElement::updateDropZoneTypeChannels(bool flag)
{
    const int t = isDropZone() ? getDropZoneType() : -1;
    // A selector whose channel does not exist is passed over, so the element need not own all of
    // them.
    const auto set = [&](std::uint32_t selector, int index) {
        if (QVChannelEnum* channel = getDropTypeSelectorChannel(selector))
            channel->setValue(kCMTimeZero, index, flag);
    };
    set(kDropTypeCompositionID, t == kDropZonePlain ? 1 : 0);
    set(kDropTypeGeneratorID, t == kDropZonePlain ? 1 : 0);
    // The effect and title lists share one layout: 0 is off, 1 plain, 2 the effect source.
    const int effect = t == kDropZoneEffectSource ? 2 : t == kDropZonePlain ? 1 : 0;
    set(kDropTypeEffectID, effect);
    set(kDropTypeTitleID, effect);
    set(kDropTypeEffectNoOffID, t == kDropZoneEffectSource ? 1 : 0);
    set(kDropTypeTitleNoOffID, t == kDropZoneEffectSource ? 1 : 0);
    set(kDropTypeTransitionID, t >= kDropZonePlain && t <= kDropZoneTransitionB ? t + 1 : 0);
    set(kDropTypeTransitionNoOffID, t == kDropZoneTransitionA ? 1 : t == kDropZoneTransitionB ? 2 : 0);
}

// Selector ids are consecutive and index the array after subtracting the first one, so a new id
// must stay inside this range and the array must grow with it.
QVChannelEnum* QVImageElement::getDropTypeSelectorChannel(std::uint32_t selector) const
{
    if (selector < kDropTypeCompositionID || selector > kDropTypeTransitionNoOffID)
        return nullptr;
    return _dropTypeSelectors[selector - kDropTypeCompositionID];
}

// A missing channel gives -1, the same answer as a selector set to "off"; a caller cannot tell the
// two apart here.
int QVImageElement::getDropZoneTypeValueForTypeChannel(std::uint32_t selector) const
{
    const QVChannelEnum* channel = getDropTypeSelectorChannel(selector);
    if (!channel)
        return -1;
    return getDropZoneTypeValueForTypeIndex(selector, channel->getValueAsInt(kCMTimeZero));
}

// Unlike documentTypeOf(), this does not fall back to a composition: without a document the
// selector is 0.
std::uint32_t QVImageElement::getDropType_ForCurrentProjectType() const
{
    QVScene* scene = getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    return document ? getDropTypeSelectorForDocumentType(document->getDocumentType()) : 0;
}

// --- Clear, placeholder and preview -------------------------------------------------------------------

void QVImageElement::clearDropZoneStub(void* element)
{
    // The void pointer must have been made from a QVImageElement pointer, because a static_cast
    // from void* neither checks nor adjusts it. Null and elements that are no longer drop zones
    // are ignored.
    auto* self = static_cast<QVImageElement*>(element);
    if (self && self->isDropZone())
        self->clearDropZoneCallback();
}

void QVImageElement::clearDropZoneCallback()
{
    // Puts the placeholder back, then releases what the zone used before. The old footage's id is
    // collected ahead of replaceFootage(), since getFootage() is not expected to name the old item
    // afterwards.
    const KWURL url = defaultDropZoneFootageForType(getDropZoneType(), false);
    const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    const bool removeUnused = preferences && preferences->getRemoveUnusedMedia();
    std::set<std::uint32_t> previous;
    if (removeUnused)
        if (QVFootage* footage = getFootage())
            previous.insert(footage->getInstanceID());
    // If the placeholder cannot be put in, the method stops here: the host's media is kept, no
    // footage is deleted and no notification is sent.
    if (!replaceFootage(url, true))
        return;
    // The host's media goes with the zone's.
    releaseMediaRef();
    QVScene* scene = getScene();
    // The removal is limited to the footage just replaced, and runs only when the preference asks
    // for it.
    if (removeUnused && scene)
        scene->deleteUnusedFootageForNodes(&previous, KWString());
    if (scene)
        scene->postNotification(24);
}

void QVImageElement::setDropZonePlaceholder()
{
    const KWURL url = defaultDropZoneFootageForType(getDropZoneType(), false);
    std::shared_ptr<FLClip> clip;
    FLMediaManager& media = FLMediaManager::getInstance();
    // The tests run in order and stop at the first failure, so the clip is handed over only when
    // the file was found, opened and yielded one. Otherwise the present footage stays, while the
    // channels are still updated below.
    if (!url.isEmpty() && media.findReader(url, true) && media.open(url, clip, nullptr, true) == kFLNoErr && clip) {
        // The item the zone has is re-bound; no new one is made.
        if (QVFootage* footage = getFootage())
            footage->setClip(std::move(clip), true, true, true);
    }
    showHideDropZoneChannels(false);
}

void QVImageElement::setDropZonePreview()
{
    // The crop state has to be saved before the preview goes in; unsetDropZonePreview() restores
    // it from this field, so the two calls belong together.
    _previewCropEnabled = getCropChannel().isEnabled(true, true);
    replaceFootage(previewDropZoneFootageForType(getDropZoneType()), true);
}

// Ends a preview by giving the element back the footage with this id, looked up in the scene's
// first media layer. When it is not found the footage is left alone, but crop and channel
// visibility are still restored.
void QVImageElement::unsetDropZonePreview(std::uint32_t footageID)
{
    QVScene* scene = getScene();
    QVFootage* found = nullptr;
    if (scene) {
        for (auto it = scene->begin_descendants(); it != scene->end_descendants(); ++it) {
            auto* layer = dynamic_cast<QVFootageLayer*>(*it);
            if (!layer)
                continue;
            for (auto child = layer->begin_descendants(); child != layer->end_descendants(); ++child)
                if (auto* footage = dynamic_cast<QVFootage*>(*child);
                    footage && footage->getInstanceID() == footageID) {
                    found = footage;
                    // This leaves only the search inside the layer; the break after it ends the
                    // walk over the scene.
                    break;
                }
            break; // the first media layer only
        }
    }
    if (found) {
        // Extent and offset are read before setFootage() and written back after it, so that the
        // element keeps its place in time whatever the new footage brings. The parent's range is
        // recomputed only once both are back.
        const KWTimeRange extent = getTimeExtent();
        const CMTime offset = getRootChannel()->getTimeOffset();
        setFootage(found, true, 0);
        setTimeOffset(offset, true);
        setTimeExtent(extent, true);
        if (QVSceneNode* parent = getParent())
            if (auto* root = dynamic_cast<QVChannelObjectRoot*>(parent->getRootChannel()))
                root->recomputeTimeRangeFromChildren(true, true, true, true, false);
        scene->recalcDependencies();
    }
    getCropChannel().enable(_previewCropEnabled, false);
    showHideDropZoneChannels(false);
}

// Decides whether a change may run and, through `confirm`, whether it takes away a source the
// document type relies on. `confirm` is valid even when the result is false, being cleared first.
bool QVImageElement::canConvertDropZoneToDropZoneTypeValue(int target, bool& confirm) const
{
    confirm = false;
    const bool dropZone = isDropZone();
    if (target == -1 && !dropZone)
        return false;
    const int type = getDropZoneType();
    // Choosing the type the zone already has is refused, except for the effect source: converting
    // to it again still turns the scene's other effect sources into background zones.
    if (dropZone && type == target && target != kDropZoneEffectSource)
        return false;
    const QVDocumentType document = documentTypeOf(*this);
    // In an effect, leaving the effect source role asks for confirmation. In a transition, going
    // from A to plain or off does too, but from A to B does not, as the zone remains a transition
    // source.
    if (document == kQVDocumentTypeEffect)
        confirm = dropZone && type == kDropZoneEffectSource && target != kDropZoneEffectSource;
    else if (document == kQVDocumentTypeTransition)
        confirm = dropZone && (type == kDropZoneTransitionA || type == kDropZoneTransitionB) &&
                  target != kDropZoneTransitionA && target != kDropZoneTransitionB;
    return true;
}

// Runs the change in a fixed order: record the old state, convert, update publishing, delete
// unused footage, create missing zones. `record` is untouched when the change is refused, and must
// be filled before the conversion alters names and types.
bool QVImageElement::convertDropZoneToDropZoneTypeValue(int target, bool createMissing,
                                                       QVDropZoneTypeUndoParams& record)
{
    bool confirm = false;
    // `confirm` is not acted on here; asking the user is up to the caller.
    if (!canConvertDropZoneToDropZoneTypeValue(target, confirm))
        return false;
    QVScene* scene = getScene();
    const QVDocumentType documentType = documentTypeOf(*this);
    const std::uint32_t id = getObjectID();

    // What the undo needs: this element before the change and every other
    // enabled drop zone of the scene.
    record = QVDropZoneTypeUndoParams();
    record.dropZoneID = id;
    record.previousType = getDropZoneTypeValue();
    record.previousName = getName().toUTF8();
    record.newType = target;
    if (scene) {
        for (std::uint32_t other : scene->getAllDropZones()) {
            // This element is left out because its own state is recorded above, and so are ids
            // that no longer lead to an enabled drop zone.
            auto* zone = other != id ? dynamic_cast<QVImageElement*>(scene->getObject(other)) : nullptr;
            if (!zone || !zone->isDropZone())
                continue;
            const std::string name = zone->getName().toUTF8();
            switch (zone->getDropZoneType()) {
            case kDropZonePlain:
                // There may be many background zones, so their ids go in a list and their names in
                // a map by id; the other roles have one slot each.
                record.backgroundZoneIDs.push_back(other);
                record.backgroundZoneNames[other] = name;
                break;
            case kDropZoneTransitionA:
                record.transitionAZoneID = other;
                record.transitionAZoneName = name;
                break;
            case kDropZoneTransitionB:
                record.transitionBZoneID = other;
                record.transitionBZoneName = name;
                break;
            case kDropZoneEffectSource:
                // Titles and other documents share one type value for this role, but the record
                // keeps them in separate slots.
                if (documentType == kQVDocumentTypeTitle) {
                    record.titleSourceZoneID = other;
                    record.titleSourceZoneName = name;
                } else {
                    record.sourceZoneID = other;
                    record.sourceZoneName = name;
                }
                break;
            default: break;
            }
        }
    }
    if (!scene) {
        // Outside a scene there are no other drop zones to arrange.
        setIsDropZone(target >= 0);
        // Switching off leaves the stored type alone; getDropZoneTypeValue() still reports -1
        // because it asks isDropZone() first.
        if (target >= 0)
            setDropZoneType(target);
        showHideDropZoneChannels(false);
        return true;
    }

    // Renders are stopped before nodes are converted, created or deleted, since render threads
    // read the zone's transform and footage.
    scene->abortRenders(true);
    auto* parent = dynamic_cast<QVGroup*>(getParent());
    // The change runs with this element and its ancestors unlocked and with the selection cleared;
    // both are put back when the blocks return.
    scene->unlockIncludingAncestorsThenCallBlockThenRestoreLocks(this, [&] {
        scene->clearSelectionThenCallBlockThenRestoreSelection([&] {
            scene->selectObject(getParent(), false, false);
            // The role is read before the switch because the conversions below change it, and the
            // transition cases depend on the old one.
            const int current = getDropZoneTypeValue();
            switch (target) {
            case kDropZonePlain:
            case -1: {
                // Read before the conversion, which turns the element into a background zone and
                // would hide the difference.
                const bool wasDropZone = isDropZone();
                // Switching off takes the same route: the element first becomes a background zone,
                // giving up any source role, and only then stops being a drop zone.
                scene->convertNodeToBackgroundTypeDropZone(id, true, true);
                if (target == kDropZonePlain) {
                    // Only an element that was not a zone and has its own media is renamed here.
                    if (!wasDropZone && !isDefaultFootage(*this))
                        renameWithIndex(*this, QVLocalizedString("Channel Image Element Drop Zone"));
                } else {
                    // An element that stops being a zone is named after its media, unless that is
                    // just the placeholder.
                    QVFootage* footage = getFootage();
                    if (footage && !isDefaultDropZoneFootage(footage->getURL()))
                        renameWithIndex(*this, footage->getName());
                    setIsDropZone(0);
                }
                break;
            }
            case kDropZoneEffectSource: {
                // The list is taken before the conversion so that it holds the earlier sources.
                // They become background zones afterwards, and the id test keeps this element from
                // being turned back with them.
                const std::vector<std::uint32_t> sources = scene->getAllEffectSources();
                scene->convertNodeToEffectOrTitleDropZone(id, documentType == kQVDocumentTypeTitle, true);
                for (std::uint32_t other : sources)
                    if (other != id)
                        scene->convertNodeToBackgroundTypeDropZone(other, true, true);
                break;
            }
            case kDropZoneTransitionA:
            case kDropZoneTransitionB: {
                // Both sources are looked up before anything is converted; afterwards the lookup
                // could find this element in the target role. `otherSource` is the zone that holds
                // that role now.
                const std::uint32_t a = scene->getTransitionA();
                const std::uint32_t b = scene->getTransitionB();
                const std::uint32_t otherSource = target == kDropZoneTransitionA ? a : b;
                const int opposite = target == kDropZoneTransitionA ? kDropZoneTransitionB : kDropZoneTransitionA;
                // Suppose this zone is A and the target is B. `otherSource` is then the present B
                // and `opposite` is A, so B is moved to A first and this zone to B after it. The
                // other zone is moved only when `createMissing` is set.
                if (current == kDropZoneTransitionA || current == kDropZoneTransitionB) {
                    // A swap: the other source takes this one's old role.
                    scene->selectObject(this, false, false);
                    std::vector<std::uint32_t> made;
                    if (createMissing) {
                        const std::uint32_t zone = scene->createTransitionDropZoneOfType(opposite);
                        // An id of 0 means no zone was made, so it is kept out of the list to
                        // delete.
                        if (zone)
                            made.push_back(zone);
                        scene->convertNodeToInputTypeDropZone(otherSource, zone, opposite, false, true);
                    }
                    const std::uint32_t zone = scene->createTransitionDropZoneOfType(target);
                    if (zone)
                        made.push_back(zone);
                    scene->convertNodeToInputTypeDropZone(id, zone, target, false, true);
                    // The zones made above serve only as partners for the conversions, so they are
                    // deleted once both are done.
                    scene->deleteNodes(made, 0, KWString(), 0, true);
                } else if (current == kDropZonePlain || current == kDropZoneEffectSource) {
                    scene->selectObject(this, false, false);
                    const std::uint32_t zone = scene->createTransitionDropZoneOfType(target);
                    scene->convertNodeToInputTypeDropZone(id, zone, target, false, true);
                    if (zone)
                        scene->deleteNodes({zone}, 0, KWString(), 0, true);
                    // A zone coming from plain or effect source has no transition role to trade,
                    // so the earlier holder of the target role becomes a background zone instead.
                    if (otherSource && otherSource != id)
                        scene->convertNodeToBackgroundTypeDropZone(otherSource, false, true);
                }
                break;
            }
            default: break;
            }

            // Only a background drop zone offers its media to a host.
            QVChanFootageRefWithPicker& footage = getFootageChannel();
            // Runs after the switch, when the final type is known. The flag and the scene's
            // publishing must change together, or the two would disagree about the channel.
            if (isDropZone() && getDropZoneType() == kDropZonePlain) {
                footage.resetFlag(kQVChannelFlagDoNotPublish, true);
                scene->publishChannel(&footage, true);
            } else {
                footage.setFlag(kQVChannelFlagDoNotPublish, true);
                scene->publishChannel(&footage, false);
            }

            scene->recalcDependencies();
            // A failed cleanup is only reported on stderr; the conversion stands and still returns
            // true.
            if (!scene->deleteUnusedDropZoneFootage(QVLocalizedString("Undo Remove Unused Media")))
                std::fputs("Failed to delete unused drop zone footage\n", stderr);

            // Runs last, so that it sees which roles the conversion left empty. The new ids are
            // added to the record because undo has to know which nodes came from this change.
            if (createMissing) {
                const std::vector<std::uint32_t> created =
                    scene->createRequiredDropZonesIfMissingForDocumentType(documentType, parent);
                record.createdNodeIDs.insert(record.createdNodeIDs.end(), created.begin(), created.end());
            }
            return true;
        });
    });
    // Channel visibility follows the new type, so it is updated after the locks and the selection
    // are restored.
    showHideDropZoneChannels(false);
    return true;
}

// Transition sources are locked in every document, the effect source only in an effect. In a title
// the same type stays unlocked, so canDelete() allows its removal there.
bool QVImageElement::isLockedDropZone() const
{
    if (!isDropZone())
        return false;
    const int type = getDropZoneType();
    if (type == kDropZoneTransitionA || type == kDropZoneTransitionB)
        return true;
    return type == kDropZoneEffectSource && documentTypeOf(*this) == kQVDocumentTypeEffect;
}

bool QVImageElement::canDelete() const { return !isLocked(true) && !isLockedDropZone(); }

// Differs from the deletion rule in that the document type plays no part: an effect source in a
// title can be deleted but not copied. Types beyond kDropZoneEffectSource are allowed like plain
// ones.
bool QVImageElement::canCopy() const
{
    if (!isDropZone())
        return true;
    const int type = getDropZoneType();
    return type == kDropZonePlain || type > kDropZoneEffectSource;
}

bool QVImageElement::isTransitionSource() const { return isTransitionSourceA() || isTransitionSourceB(); }

// The position in each list is the index stored in the selector's channel, and -1 is "off".
// Reordering a list changes the meaning of stored indices and must be matched in
// updateDropZoneTypeChannels().
std::vector<int> QVImageElement::getDropTypeSelectorValues(std::uint32_t selector)
{
    switch (selector) {
    case kDropTypeCompositionID:
    case kDropTypeGeneratorID:
        return {-1, kDropZonePlain};
    case kDropTypeEffectID:
    case kDropTypeTitleID:
        return {-1, kDropZonePlain, kDropZoneEffectSource};
    case kDropTypeEffectNoOffID:
    case kDropTypeTitleNoOffID:
        return {kDropZonePlain, kDropZoneEffectSource};
    case kDropTypeTransitionID:
        return {-1, kDropZonePlain, kDropZoneTransitionA, kDropZoneTransitionB};
    case kDropTypeTransitionNoOffID:
        return {kDropZonePlain, kDropZoneTransitionA, kDropZoneTransitionB};
    default:
        return {};
    }
}

// An index of 0 may also mean "not offered": the effect source gives 2 in the effect list but 0 in
// the composition list, which has no such entry. Off gives 0 in every list, even one without an
// "off" entry.
int QVImageElement::getDropTypeIndexForDropZoneTypeValue(std::uint32_t selector, int value)
{
    const std::vector<int> values = getDropTypeSelectorValues(selector);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] == value && value != -1)
            return static_cast<int>(i);
    return 0;
}

int QVImageElement::getDropZoneTypeValueForTypeIndex(std::uint32_t selector, int index)
{
    const std::vector<int> values = getDropTypeSelectorValues(selector);
    // The negative test comes first because a negative index cast to size_t would become a huge
    // number. An index past the end or an empty list reads as "off".
    if (index < 0 || static_cast<std::size_t>(index) >= values.size())
        return -1;
    return values[static_cast<std::size_t>(index)];
}

std::uint32_t QVImageElement::getDropTypeSelectorForDocumentType(int documentType)
{
    switch (documentType) {
    case 0:
        return kDropTypeCompositionID;
    case 1:
        return kDropTypeGeneratorID;
    case 2:
        return kDropTypeTransitionID;
    case 3:
        return kDropTypeEffectID;
    case 4:
        return kDropTypeTitleID;
    default:
        return 0;
    }
}

// --- The empty zone's grid and the zone's transform (render threads) ----------------------------------

std::shared_ptr<KWBitmap> QVImageElement::createDropZoneGrid(const QVRenderParams& params,
                                                             const KWColorSpaceHandle& colorSpace)
{
    const double rx = params.getResolution().x, ry = params.getResolution().y;
    auto whole = [](double v) {
        // Casting NaN, infinity or an oversized double to int is undefined, so such values are
        // replaced or clamped. The lower limit of 1 matters for the line spacing: at resolution
        // 0.01, 50 * 0.01 truncates to 0 and would make the modulo below divide by zero.
        return std::isfinite(v) ? static_cast<int>(std::clamp(std::trunc(v), 1.0, 1073741824.0)) : 1;
    };
    const int width = whole(params.getWidth() * rx), height = whole(params.getHeight() * ry);
    // The spacing scales with the resolution, so the grid looks alike at each: at 0.5 a 1920 wide
    // zone becomes 960 pixels with a line every 25.
    const int sx = whole(50.0 * rx), sy = whole(50.0 * ry);
    const KWColorSpaceHandle space = colorSpace.isNull() ? KWColorSpaceCache::linearRec709() : colorSpace;
    // The grey is defined in linear Rec. 709 and converted to the bitmap's colour space; the white
    // lines are written at full value without conversion.
    unsigned char grey[3] = {150, 150, 150};
    KWGetColorInColorSpace<unsigned char, unsigned char>(KWColorSpaceCache::linearRec709(), 150, 150, 150, space,
                                                         &grey[0], &grey[1], &grey[2]);
    auto bitmap = std::make_shared<KWBitmap>(width, height, KWPixelFormat::kARGB8, space, true);
    for (int y = 0; y < height; ++y) {
        // The row address is asked for each time, so nothing here depends on how the bitmap pads
        // its rows.
        unsigned char* row = bitmap->getRowAddress(y);
        for (int x = 0; x < width; ++x) {
            unsigned char* p = row + 4 * x;
            // Lines start at pixel 0, so the left and top edges have one. With a width of 100 and
            // a spacing of 50 they fall at 0 and 50, and the right edge has none.
            const bool line = x % sx == 0 || y % sy == 0;
            p[0] = 255;
            for (int c = 0; c < 3; ++c)
                p[1 + c] = line ? 255 : grey[c];
        }
    }
    return bitmap;
}

NBRef<NBNode> QVImageElement::createDropZoneGridNimbrelGraph(const QVRenderParams& params, NBRenderer*,
                                                             KWColorSpaceHandle& colorSpace,
                                                             KWMatrix44Tmpl<double>& matrix)
{
    // `colorSpace` works both ways: a null handle is filled in from the working space, or linear
    // Rec. 709 when that is null too, and the caller gets back the space the grid was made in.
    if (colorSpace.isNull())
        colorSpace = params.getWorkingColorSpace().isNull() ? KWColorSpaceCache::linearRec709()
                                                            : params.getWorkingColorSpace();
    const std::shared_ptr<KWBitmap> grid = createDropZoneGrid(params, colorSpace);
    NBRef<NBNode> node = RSNimbrel::createBitmapNode(grid, KWVector2<int>{0, 0}, true);
    // The grid covers the zone, centred on the origin as the zone's bounds
    // are (one grid pixel per pixel of the zone at the render's resolution).
    matrix.setIdentity();
    // Scale first, then shift by half the grid. At resolution 0.5 a 1920 wide zone has a 960 pixel
    // grid: x = -960 goes to -480 + 480 = 0, and x = 960 goes to 960.
    matrix[0][0] = params.getResolution().x;
    matrix[1][1] = params.getResolution().y;
    matrix[0][3] = grid->getWidth() / 2.0;
    matrix[1][3] = grid->getHeight() / 2.0;
    return node;
}

KWMatrix44Tmpl<double> QVImageElement::getDropZoneTransform(const QVRenderParams& params) const
{
    // Inside a host a zone fed by it is fitted to the host's media.
    if (isDropZone() && HostBridge::current()->isHosted() && !isPassthroughPlaceholder()) {
        RBSourceVideo* source = _mediaRefChannel ? _mediaRefChannel->sourceObjectForTime(params.getTime()) : nullptr;
        // A background zone without host media falls through to its own pan and scale below. Any
        // other zone takes the host's route even without a source, passing a pixel aspect ratio of
        // 0.
        if (!isBackgroundDropZone() || source) {
            const RBVideoProperties* properties = source ? source->videoProperties() : nullptr;
            KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
            // The cast is needed because getFootageBounds() is not const while this method is.
            const_cast<QVImageElement*>(this)->getFootageBounds(&bounds, params, false);
            return getDropZoneTransformForMediaRef(bounds, properties ? properties->pixelAspectRatio : 0.0);
        }
    }
    // The starting values make an identity transform. In the matrix the pan is added after scaling
    // and is not scaled itself: with scale 2, fit 0.5 and pan 10, x = 100 goes to 110.
    double panX = 0.0, panY = 0.0, scaleX = 1.0, scaleY = 1.0;
    _dropPan->getValue(kCMTimeZero, panX, panY);
    _dropScale->getValue(kCMTimeZero, scaleX, scaleY);
    const KWVector2<double> fit = getFitScale(params.getRenderState());
    KWMatrix44Tmpl<double> m;
    m.setIdentity();
    m[0][0] = scaleX * fit.x;
    m[1][1] = scaleY * fit.y;
    m[0][3] = panX;
    m[1][3] = panY;
    return m;
}

bool QVImageElement::getInverseDropZoneTransform(KWMatrix44Tmpl<double>& out, const QVRenderParams& params) const
{
    // The inverse is taken within the plane z = 0. The result must be checked before `out` is
    // used, as a scale of 0 leaves nothing to invert.
    return out.planarInverseZ(getDropZoneTransform(params), 0.0);
}

KWVector2<double> QVImageElement::getFitScale(const QVRenderState& state) const
{
    // A plain zone uses the factor stored in its channel; the source zones work theirs out from
    // the zone and footage sizes each time.
    if (getDropZoneType() == kDropZonePlain) {
        double x = 1.0, y = 1.0;
        _dropFitFactor->getValue(kCMTimeZero, x, y);
        return {x, y};
    }
    QVFootage* footage = getFootage();
    // Footage without a fixed resolution has no pixel size to fit, so it is left unscaled.
    if (!footage || footage->isResolutionIndependent())
        return {1.0, 1.0};
    // The small addition keeps rounding noise from losing a pixel: 1279.999995 counts as 1280,
    // while 1279.5 still becomes 1279.
    const auto w = static_cast<std::int64_t>(std::floor(_dropWidth->getValueAsDouble(kCMTimeZero) + 1e-5 + 1e-7));
    const auto h = static_cast<std::int64_t>(std::floor(_dropHeight->getValueAsDouble(kCMTimeZero) + 1e-5 + 1e-7));
    float fw = 0.0f, fh = 0.0f;
    footage->getDimensions(fw, fh, state);
    // A zone whose host clip is placed in the host's timeline is fitted by the host.
    if ((w == static_cast<std::int64_t>(fw) && h == static_cast<std::int64_t>(fh)) || !(fw > 0.0f) || !(fh > 0.0f) ||
        mediaRefIsLinked())
        return {1.0, 1.0};
    // Each axis is fitted on its own, so proportions may change: footage of 2000 x 1000 in a 1000
    // x 1000 zone gives 0.5 and 1. The test above has already turned away sizes of zero or less,
    // so the division is defined.
    return {static_cast<float>(w) / fw, static_cast<float>(h) / fh};
}
