// Adding footage to the scene: the footage item, the image elements or the
// group of layers that show it, the audio tracks that play it, and the
// default scale of a still under the bitmap memory budget.

#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVShowErrorDialog.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <Vantrix/VxRenderingTechnology.h>
#include <cmtime/CMTimeHelpers.h>
#include <footloom/FLAudioDescription.h>
#include <footloom/FLChannelsLayout.h>
#include <footloom/FLClip.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLLayerDescription.h>
#include <footloom/FLResult.h>
#include <footloom/FLVideoDescription.h>
#include <kernwell/KWInfo.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWVector2.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace sceneImport {
namespace {

constexpr KWUUID kImportLayerClassID{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu};
constexpr KWUUID kImportGroupClassID{0x44DA0700u, 0xF6AB11D6u, 0x8C240003u, 0x93670732u};
constexpr KWUUID kImportImageElementClassID{0x66FC0D6Au, 0xF6A911D6u, 0xA7A70003u, 0x93670732u};
constexpr KWUUID kImportAudioTrackClassID{0x13E8C166u, 0x21AA11D7u, 0x979E0003u, 0x9375D2BAu};

constexpr std::uint32_t kImportNotification = 0x30;
// Lower bound for the limit in getDefaultFootageScale, so that a budget of 0 from getMaxBitmapSize
// does not scale a still down to nothing. 524288 / 8 = 65536, whose root gives a side of 256.
constexpr std::uint64_t kMinimumBitmapBudget = 524288;
constexpr std::uint64_t kImportMiB = 1024 * 1024;

// Creates a node by class id and returns it only if it really is a T. The caller gets null when
// there is no application or the type differs, and has to check for it.
template <class T>
T* createImported(const KWUUID& classID, const KWString& name)
{
    if (!theApp)
        return nullptr;
    QVSceneNode* node = theApp->createSceneNode(classID, name, QVChannelBase::nextID());
    auto* typed = dynamic_cast<T*>(node);
    // A node of another type would have no owner after this, so it is deleted here; deleting null
    // does nothing.
    if (!typed)
        delete node;
    return typed;
}

/// How long an object showing the footage lasts by nature: a still, or a
/// clip without a length, lasts as long as the scene.
CMTime importNaturalDuration(QVScene& scene, QVFootage* footage)
{
    // The reference is bound to a temporary shared pointer, whose life is extended to the end of
    // the function, so the clip stays alive while it is read.
    const std::shared_ptr<FLClip>& clip = footage ? footage->getClip() : nullptr;
    if (clip && clip->getFrameCount() > 1) {
        // CMTimeMultiply takes a 32-bit count, so longer clips are clamped to INT32_MAX rather
        // than wrapping. 240 frames of 1/24 s give 10 s.
        const CMTime length = CMTimeMultiply(clip->getFrameDuration(), static_cast<int32_t>(
                                                                           std::min<std::uint64_t>(clip->getFrameCount(), INT32_MAX)));
        if (CMTIME_IS_NUMERIC(length) && length > kCMTimeZero)
            return length;
    }
    const CMTime sceneDuration = scene.getTimeRange().duration;
    if (CMTIME_IS_NUMERIC(sceneDuration) && sceneDuration > kCMTimeZero)
        return sceneDuration;
    // Last resort when the scene's time range has no usable duration either: the length in the
    // settings, counted in frames.
    return scene.getTimeForFrame(static_cast<double>(scene.getSettings().duration));
}

/// The time range of a new object: its own extent (the footage's natural
/// length when it has none yet) from start, shortened to the caller's
/// duration when that is not negative and shorter.
KWTimeRange importRange(QVScene& scene, QVSceneNode* node, QVFootage* footage, const CMTime& start,
                           const CMTime& duration)
{
    KWTimeRange range = node->getTimeExtent();
    // An extent that is not numeric, or is zero or negative, counts as none yet.
    if (!CMTIME_IS_NUMERIC(range.duration) || !(range.duration > kCMTimeZero))
        range.duration = importNaturalDuration(scene, footage);
    range.start = start;
    // The caller can shorten but not lengthen. With an extent of 10 s, a duration of 4 s gives 4
    // s, 15 s gives 10 s, and a negative or non-numeric one leaves 10 s. Zero is accepted and
    // gives an empty range.
    if (CMTIME_IS_NUMERIC(duration) && duration >= kCMTimeZero && duration < range.duration)
        range.duration = duration;
    return range;
}

void giveImportRange(QVScene& scene, QVSceneNode* node, QVFootage* footage, const CMTime& start, const CMTime& duration)
{
    const KWTimeRange range = importRange(scene, node, footage, start, duration);
    QVRetimingUtil::SetTimeOffsetAndExtentInteractive(node->getRootChannel(), range.start, range,
                                                      scene.getFrameDuration());
}

// Sets all three parts of the transform, so a scale given to the node earlier is lost. Callers
// that need another scale pass it in or set it afterwards.
void placeImportedAtOrigin(QVTransformNode* node, const CMTime& time, double scale)
{
    node->setTranslation(0.0, 0.0, 0.0, time);
    node->setRotation(0.0, 0.0, 0.0, time);
    node->setScale(scale, scale, scale, time);
}

/// The layer's look from the file; the blend mode is passed on unchanged.
void setElementOpacityAndBlendMode(QVImageElement* element, double opacity, std::uint32_t blendMode,
                                   const CMTime& time)
{
    element->setOpacity(opacity, time);
    element->setBlendMode(static_cast<int>(blendMode), time);
}

/// The group shows the file's whole picture at its own size: fixed width
/// and height at time zero, fixed resolution on.
void setGroupFixedSize(QVGroup* group, std::uint32_t width, std::uint32_t height)
{
    group->setFixedSizeDefaults(width, height);
    // The values are written at time zero, not at the current time, because the size belongs to
    // the group as a whole.
    group->getFixedWidthChannel().setValue(kCMTimeZero, width);
    group->getFixedHeightChannel().setValue(kCMTimeZero, height);
    group->getFixedResolutionChannel().setValue(kCMTimeZero, 1.0);
}

void recordImportUndo(QVSceneNode* node, std::uint32_t flags)
{
    if (flags & QVScene::kFootageRecordUndo)
        node->addToUndo(QVLocalizedString("Undo Footage Import"), 1);
}

} // namespace
} // namespace sceneImport

using namespace sceneImport;

// --- Memory budget and default scale ------------------------------------------------------------

std::uint64_t QVScene::getMaxBitmapSize() const
{
    const std::uint64_t memory = KWInfo::getMemoryInfo()[KWInfo::kPhysicalMemory];
    // The memory kept back for other use grows in steps: 256 MiB below 1 GiB, 384 MiB below 1.5
    // GiB, 512 MiB from there on.
    const std::uint64_t reserve = memory < 0x40000000ull ? 256 * kImportMiB : memory < 0x60000000ull ? 384 * kImportMiB : 512 * kImportMiB;
    // Applies when there is no preference manager to ask.
    int ratio = 50;
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance())
        ratio = preferences->getRenderingTechnology().getBitmapMemoryRatio();
    // A ratio of 100 means no limit at all, not all of the memory above the reserve.
    if (ratio == 100)
        return std::numeric_limits<std::uint64_t>::max();
    // Memory below the reserve leaves nothing for bitmaps (the caller's
    // floor then applies), rather than wrapping round to a huge budget.
    if (memory <= reserve || ratio <= 0)
        return 0;
    // With 8 GiB and a ratio of 50 this gives (8192 - 512) / 2 = 3840 MiB. The sum is done in
    // float, so large budgets are approximate to about seven digits.
    const float budget = static_cast<float>(ratio) / 100.0f * static_cast<float>(memory - reserve);
    return static_cast<std::uint64_t>(budget);
}

// Returns a factor of at most 1, so footage is shrunk or left alone. Without footage or a usable
// texture size the answer is 1.
double QVScene::getDefaultFootageScale(QVFootage* footage, const QVRenderState& state, const FLFrameRequest& request,
                                       bool checkMemory, bool warn)
{
    if (!footage)
        return 1.0;
    const QVSceneSettings& settings = getSettings();
    const double footageRatio = footage->getPixelAspectRatio();
    // Ratio of the scene's pixel shape to the footage's, used to correct the width. A footage
    // ratio of zero or less counts as no correction.
    const double r = footageRatio > 0.0 ? settings.pixelAspectRatio / footageRatio : 1.0;
    // Starts with a negative size, so if getTextureResolution fills nothing in, the size test
    // below ends with a scale of 1.
    KWRect<double> texture(0.0, 0.0, -1.0, -1.0);
    footage->getTextureResolution(texture, state, request);
    const double tw = texture.width;
    const double th = texture.height;
    // No texture size, no scale to compute.
    if (!(tw > 0.0) || !(th > 0.0))
        return 1.0;

    double scale = 1.0;
    const QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    if (preferences && preferences->getLargeStillsMode() == QVPreferenceManager::kQVLargeStillsScaleToFit) {
        // The tighter side decides. In a 1920 x 1080 scene with r = 1, a 3840 x 3240 still gives
        // min(1080 / 3240, 1920 / 3840) = 0.333. This preference takes precedence over the memory
        // check, so no warning appears in this mode.
        scale = std::min(static_cast<double>(settings.height) / th, r * static_cast<double>(settings.width) / tw);
    } else if (checkMemory) {
        const auto estimate = static_cast<std::uint64_t>(r * tw * tw * 4.0 * 2.0);
        // When the budget is unlimited, the limit is the largest 64-bit value.
        const std::uint64_t limit = std::max(getMaxBitmapSize(), kMinimumBitmapBudget);
        if (estimate > limit) {
            if (warn)
                QVShowErrorDialog(footage->getShortFilename(),
                                  QVLocalizedString("Footage exceeds ram threshold message"), true);
            const double q = std::floor(std::sqrt(static_cast<double>(limit / 8)));
            scale = std::min(q / tw, r * q / tw);
        }
    }
    // Scaling to fit would enlarge small stills: 960 x 540 in a 1920 x 1080 scene gives 2, which
    // is cut to 1 here.
    return std::min(scale, 1.0);
}

// --- Scene formats for the media library -----------------------------------------------------------

void QVScene::getVideoSceneSettings(FLVideoDescription& description) const
{
    const QVSceneSettings& settings = getSettings();
    // The settings are signed and the description is not; a negative value cast directly would
    // wrap to a huge size, so it becomes 0.
    description.width = static_cast<std::uint32_t>(std::max(settings.width, 0));
    description.height = static_cast<std::uint32_t>(std::max(settings.height, 0));
    description.displayFrameRate = settings.getDisplayFrameRate();
    description.pixelAspectRatio = settings.pixelAspectRatio;
    description.fieldRenderingMode = static_cast<std::uint32_t>(std::max(settings.fieldRenderingMode, 0));
    description.duration = settings.duration;
    description.startFrame = 0;
    description.frameStep = 1;
}

void QVScene::getSceneSettings(QVExportSettings& out) const
{
    QVDocument* document = getDocument();
    const QVViewerState* viewer = document ? document->getViewerState(0) : nullptr;
    // Without a document or a viewer the caller's settings are left exactly as they were.
    if (!viewer)
        return;
    out.setResolutionMode(viewer->getResolutionMode());
    out.setColorMode(1);
    out.setRenderQuality(static_cast<QVExportQuality>(viewer->getRenderQuality()));
    out.setTextRenderQuality(static_cast<std::int32_t>(viewer->getTextRenderQuality()));
    out.setUseHighQualityResampling(viewer->getHighQualityResampling());
    out.setUseShapeAntialiasing(viewer->getShapeAntialiasing());
    // The braced list of member pointers compiles only if all the setters have the same signature,
    // so a setter with a different parameter type has to be called separately.
    for (auto set : {&QVExportSettings::setFieldRenderingMode, &QVExportSettings::setMotionBlurMode,
                     &QVExportSettings::setFrameBlendingMode, &QVExportSettings::setLightingMode,
                     &QVExportSettings::setShadowsMode, &QVExportSettings::setReflectionsMode,
                     &QVExportSettings::setDepthOfFieldMode})
        (out.*set)(2);
}

void QVScene::getAudioSceneSettings(FLAudioDescription& description) const
{
    const QVSceneSettings& settings = getSettings();
    description.channels = settings.audioChannels;
    description.sampleRate = settings.audioSampleRate;
    description.bytesPerSample = settings.audioBytesPerSample;
}

// --- Importing layers --------------------------------------------------------------------------------

void QVScene::importLayers(QVFootage* footage, QVGroup* group, std::int32_t first, std::int32_t last,
                           double xOffset, double yOffset, double scale, QVSceneNode* insertAfter,
                           const CMTime& start, const CMTime& duration, QVTransformNode** firstCreated,
                           std::uint32_t flags)
{
    // Cleared before the early return, so the caller can test the pointer even when nothing was
    // imported.
    if (firstCreated)
        *firstCreated = nullptr;
    if (!footage || !group || !footage->getClip())
        return;
    const std::shared_ptr<FLClip> clip = footage->getClip();
    // The placement and look of every object made here are set at the scene's current time.
    const CMTime now = _currentTime;
    // A layer group left open at `last` is read on to its end, but never
    // past the clip's last layer.
    const auto clipLast = static_cast<std::int32_t>(clip->getLayerCount());
    // Stack of the groups whose end marker has not been read yet, innermost last. New elements go
    // into the last one.
    std::vector<QVGroup*> open;
    // Keeps only the first object made, whether group or element; addFootageNode then places and
    // selects that one.
    auto noteFirst = [&](QVTransformNode* node) {
        if (firstCreated && !*firstCreated)
            *firstCreated = node;
    };

    // With first = last = 3, a group starting at layer 3 and ending at layer 6 is read from 3 to
    // 6: the open stack keeps the loop going beyond last, and it stops once the end marker has
    // emptied the stack.
    for (std::int32_t i = first; i <= clipLast && (i <= last || !open.empty()); ++i) {
        FLLayerDescription layer;
        // A layer that cannot be read ends the import, but the objects made up to then stay in the
        // scene.
        if (clip->getLayerDescription(i, layer) != kFLNoErr)
            break;
        if (layer.isGroupStart()) {
            auto* made = createImported<QVGroup>(kImportGroupClassID, KWString(layer.name));
            if (!made)
                continue;
            giveImportRange(*this, made, footage, start, duration);
            made->setPixelAspectRatio(footage->getPixelAspectRatio());
            placeImportedAtOrigin(made, now, 1.0);
            group->addDescendantAfter(made, insertAfter);
            open.push_back(made);
            noteFirst(made);
            recordImportUndo(made, flags);
            continue;
        }
        if (layer.isGroupEnd()) {
            // An end without an open group closes nothing.
            if (!open.empty())
                open.pop_back();
            continue;
        }
        const KWString name = layer.name.empty() ? QVLocalizedString("Image Element Name") : KWString(layer.name);
        auto* element = createImported<QVImageElement>(kImportImageElementClassID, name);
        if (!element)
            continue;
        noteFirst(element);
        // Inside an open group insertAfter is not passed on, since it refers to a place in the
        // target group.
        if (!open.empty())
            open.back()->addDescendantAfter(element, nullptr);
        else
            group->addDescendantAfter(element, insertAfter);
        element->setFootage(footage, false, i);
        // A single layer imported alone ignores its position in the file and takes the caller's
        // scale. Layers of a group do not come here even when first equals last, because the stack
        // is not empty then.
        if (first == last && open.empty()) {
            placeImportedAtOrigin(element, now, scale);
        } else {
            // The file gives the top left corner with y downwards, the element needs its centre
            // with y upwards. For a 1920 x 1080 picture the offsets are -960 and 540; a 200 x 100
            // layer at (100, 50) lands at x = 100 - 960 + 100 = -760 and y = 540 - (50 + 50) =
            // 440.
            element->setTranslation(layer.x + xOffset + 0.5 * layer.width, yOffset - (layer.y + 0.5 * layer.height),
                                    now);
            // Only layers placed by the file's layout follow its hidden state; one imported alone
            // stays enabled.
            if (layer.isHidden())
                element->disable(false);
        }
        setElementOpacityAndBlendMode(element, layer.opacity, layer.blendMode, now);
        giveImportRange(*this, element, footage, start, duration);
        recordImportUndo(element, flags);
    }
}

// --- Adding footage ----------------------------------------------------------------------------------

std::vector<QVAudioTrack*> QVScene::addFootageAudioTracks(QVFootage* footage, std::int32_t layer,
                                                          const KWString& undoName, std::uint32_t flags,
                                                          QVSceneNode* after)
{
    std::vector<QVAudioTrack*> made;
    const std::shared_ptr<FLClip> clip = footage ? footage->getClip() : nullptr;
    const std::uint32_t trackCount = clip ? clip->getAudioTrackCount() : 0;
    if (trackCount == 0)
        return made;
    const KWString fileName = footage->getShortFilename();
    const CMTime frame = getFrameDuration();
    const CMTime now = _currentTime;
    // Layer 0 uses the first audio track only; any other value uses them all. With -1 each channel
    // becomes an object of its own, otherwise each track becomes one.
    const std::uint32_t used = layer != 0 ? trackCount : 1;
    const std::int32_t channelsLayout = layer == -1 ? kFLChannelsLayoutOneChannel : kFLChannelsLayoutAsIs;
    // Channel ids run on across the tracks. With layer -1 they start at 1: a stereo track takes 1
    // and 2, and the track after it starts at 3. In the other modes each track takes one id,
    // starting at 0.
    std::uint32_t channelBase = layer == -1 ? 1 : 0;
    // The pan is the track's set-up, not an animation.
    const bool animate = getSettings().getAnimateFlag();
    // Has to be put back before the function returns; an early return added between here and the
    // end must restore it as well.
    getSettings().setAnimateFlag(false);
    for (std::uint32_t i = 0; i < used; ++i) {
        const std::uint32_t channels = clip->getAudioChannelCount(i);
        // A track that reports no channels still gets one object.
        const std::uint32_t perTrack = layer == -1 ? std::max<std::uint32_t>(channels, 1) : 1;
        for (std::uint32_t j = 0; j < perTrack; ++j) {
            KWString name = fileName;
            if (layer == -1) {
                const std::string channelName = clip->getAudioChannelName(i, j);
                if (!channelName.empty()) {
                    const KWString suffix = KWString(channelName);
                    // The localized text is itself the format string, so every translation must
                    // accept exactly this one pointer argument.
                    name = name + KWString::ssprintf(QVLocalizedString("Audio Track Name Suffix").toUTF8().c_str(),
                                                     &suffix);
                }
            }
            auto* track = createImported<QVAudioTrack>(kImportAudioTrackClassID, name);
            // A track that could not be made is skipped, but its channel id stays used, so the ids
            // of the following ones do not shift.
            if (!track)
                continue;
            addNode(track, undoName, flags, false, after);
            track->setFootage(footage, frame);
            track->setTrackID(i);
            track->setChannelID(channelBase + j);
            track->setChannelsLayout(channelsLayout);
            if (layer == -1) {
                const std::uint32_t speaker = clip->getAudioChannelSpeakerPosition(i, j);
                // Right speakers go to the upper end of the pan channel's range and left ones to
                // the lower end. Any other position, such as the centre, keeps the pan the track
                // was created with.
                if (speaker == kFLSpeakerRight || speaker == kFLSpeakerRightSurround)
                    track->setPan(track->getPanChannel().getMax(), now);
                else if (speaker == kFLSpeakerLeft || speaker == kFLSpeakerLeftSurround)
                    track->setPan(track->getPanChannel().getMin(), now);
            }
            made.push_back(track);
            // The next track is inserted after this one, which keeps the file's order.
            after = track;
        }
        channelBase += perTrack;
    }
    getSettings().setAnimateFlag(animate);
    return made;
}

// Works in a fixed order: the footage item, the picture objects, the audio tracks, the time ranges
// of the containers, and the links between picture and sound. False is returned only before
// anything has changed. True means the footage was usable, not that each requested object could be
// made.
bool QVScene::addFootageNode(QVFootage* footage, QVGroup* group, const KWVector2<float>& point, bool placeAtOriginSwitch,
                             std::uint32_t flags, const CMTime& start, const CMTime& duration, std::int32_t layerArg,
                             QVSceneNode* insertAfter, bool extendSelection, const VxCamera* camera)
{
    if (!footage)
        return false;
    QVRenderState state(_currentTime);
    // The same state serves the scale computation and the placement, so it has to carry the
    // camera's view before either of them.
    if (camera)
        state.setEyeMatrix(camera);
    FLFrameRequest request;
    request.layer = layerArg;

    if (footage->getIsFileMissing())
        return false;
    const std::shared_ptr<FLClip> clip = footage->getClip();
    FLVideoDescription video;
    const bool hasVideo = clip && clip->getVideoDescription(video) == kFLNoErr;
    const std::uint32_t trackCount = clip ? clip->getAudioTrackCount() : 0;
    // A clip that offers neither picture nor sound has nothing to add; sound alone is enough to go
    // on.
    if (!hasVideo && trackCount == 0)
        return false;

    // Footage already in the scene is not added a second time, so importing it again only makes
    // new objects that use it.
    if (!getNode(footage->getInstanceID())) {
        // A request for the picture counts only if there is video, and one for the sound only if
        // there are tracks. The other two flags add the item in any case.
        const bool add = ((flags & kFootageVisual) && hasVideo) || (flags & (kFootageAddItem | kFootageVisualAndAudio)) ||
                         ((flags & kFootageAudio) && trackCount > 0);
        if (add) {
            // insertAfter names a place for the item only when the item itself was asked for;
            // otherwise it belongs to the picture or the sound.
            addNode(footage, QVLocalizedString("Undo Footage Import"), flags, false,
                    (flags & kFootageAddItem) ? insertAfter : nullptr);
            if ((flags & (kFootageAddItem | kFootageDoNotSelectItem)) == kFootageAddItem)
                selectObject(footage, extendSelection, true);
        }
    }

    const KWString fileName = footage->getShortFilename();
    const bool animate = getSettings().getAnimateFlag();
    // Stays off for the whole import, so the values set below are set-up and not animation.
    // addFootageAudioTracks saves and restores the flag too, but it finds it off here and leaves
    // it off.
    getSettings().setAnimateFlag(false);
    const CMTime now = _currentTime;
    const bool isStill = footage->getFrames() == 1;
    std::vector<QVSceneNode*> linked;
    // Remains null if no group was given and no layer could be made; the picture is then skipped,
    // while the sound is still added.
    QVGroup* target = group;
    const KWVector2<double> canvasPoint(point.x, point.y);

    if ((flags & (kFootageVisual | kFootageVisualAndAudio)) && hasVideo) {
        const bool is360Layer = (flags & kFootage360Layer) != 0;
        if (!target) {
            auto* layer = createImported<QVLayer>(kImportLayerClassID,
                                          QVLocalizedString(is360Layer ? "360 Layer Name" : "Layer Name"));
            if (layer) {
                // The new layer starts with the footage's range; it is recomputed from its
                // children near the end.
                const KWTimeRange range = importRange(*this, layer, footage, start, duration);
                layer->setTimeExtent(range, true);
                layer->setTimeOffset(range.start, true);
                _activeLayer = layer;
                // For a 360 layer insertAfter is not used.
                if (is360Layer)
                    addRootNode(layer);
                else
                    addRootNodeAfter(layer, insertAfter);
                recordImportUndo(layer, flags);
                if (is360Layer)
                    layer->setDimensionType(QVGroup::kDimension360, false);
                else
                    layer->setToDefaultDimensionType(false);
                target = layer;
            }
        }
        if (target) {
            // In a 360 group the canvas point is ignored and objects start at the origin, whatever
            // the caller asked for.
            const bool atOrigin = target->is360Group() || placeAtOriginSwitch;
            const auto layerCount = static_cast<std::int32_t>(clip->getLayerCount());
            // For a clip with 5 layers, layerArg 0 makes one element of the merged picture, -1
            // makes a group holding the layers, and 2 brings in that layer alone. A clip with one
            // layer always takes this branch.
            if (layerCount == 1 || (layerArg == 0 && layerCount >= 1)) {
                auto* element = createImported<QVImageElement>(kImportImageElementClassID, fileName);
                if (element) {
                    footage->showFixedResolutionParams(true);
                    // Only stills are reduced; moving footage keeps its full size.
                    const double scale = isStill ? getDefaultFootageScale(footage, state, request, true, true) : 1.0;
                    target->addDescendantAfter(element, insertAfter);
                    element->setFootage(footage, false, 0);
                    if (atOrigin)
                        placeImportedAtOrigin(element, now, 1.0);
                    else
                        element->setInitialTransform(camera, canvasPoint, target, state);
                    // Must follow the placement, which sets the scale to 1 when the element goes
                    // to the origin.
                    if (scale <= 1.0)
                        element->setScale(scale, scale, scale, now);
                    if (trackCount > 0)
                        linked.push_back(element);
                    selectObject(element, extendSelection, true);
                    giveImportRange(*this, element, footage, start, duration);
                    recordImportUndo(element, flags);
                }
            } else if (layerArg < 0 && layerCount > 0) {
                auto* made = createImported<QVGroup>(kImportGroupClassID, fileName);
                if (made) {
                    const KWTimeRange range = importRange(*this, made, footage, start, duration);
                    made->setTimeExtent(range, true);
                    made->setTimeOffset(range.start, true);
                    made->setPixelAspectRatio(footage->getPixelAspectRatio());
                    setGroupFixedSize(made, video.width, video.height);
                    placeImportedAtOrigin(made, now, 1.0);
                    target->addDescendantAfter(made, insertAfter);
                    if (!atOrigin)
                        made->setInitialTransform(camera, canvasPoint, target, state);
                    selectObject(made, extendSelection, true);
                    recordImportUndo(made, flags);
                    // Half the picture's size as offsets moves the file's top left origin to the
                    // centre of the group.
                    importLayers(footage, made, 1, layerCount, -0.5 * video.width, 0.5 * video.height, 1.0, nullptr,
                                 start, duration, nullptr, flags);
                    if (isStill) {
                        // The request still carries the negative layerArg here. A copy with layer
                        // 0 measures the merged picture, and the resulting scale goes on the
                        // group, so the layers keep their relative places.
                        FLFrameRequest merged = request;
                        merged.layer = 0;
                        const double scale = getDefaultFootageScale(footage, state, merged, true, true);
                        if (scale < 1.0)
                            made->setScale(scale, scale, scale, now);
                    }
                    // Needs the layers in place, since the group's range is worked out from them.
                    made->getRootChannel()->recomputeTimeRangeFromChildren(true, true, true, true, false);
                }
            } else if (layerArg > 0) {
                const double scale =
                    isStill ? std::min(getDefaultFootageScale(footage, state, request, true, true), 1.0) : 1.0;
                QVTransformNode* created = nullptr;
                importLayers(footage, target, layerArg, layerArg, 0.0, 0.0, scale, insertAfter, start, duration,
                             &created, flags);
                // Null if nothing was made, for example when layerArg is 9 and the clip has 5
                // layers, because the loop in importLayers then never runs.
                if (created) {
                    if (!atOrigin)
                        created->setInitialTransform(camera, canvasPoint, target, state);
                    selectObject(created, extendSelection, true);
                }
            }
        }
    }

    if ((flags & (kFootageAudio | kFootageVisualAndAudio)) && trackCount > 0) {
        // If the sound was requested by its own flag, insertAfter is a place for the tracks; when
        // it comes along with the picture, it has already been used for that.
        QVSceneNode* after = (flags & kFootageAudio) ? insertAfter : nullptr;
        bool firstTrack = true;
        for (QVAudioTrack* track :
             addFootageAudioTracks(footage, layerArg, QVLocalizedString("Undo Footage Import"), flags, after)) {
            if (hasVideo)
                linked.push_back(track);
            giveImportRange(*this, track, footage, start, duration);
            // Tracks that merely accompany a picture are not selected, so the selection stays on
            // the picture.
            if ((flags & kFootageAudio) || !hasVideo) {
                // The first track follows the caller's wish about the existing selection; the
                // later ones always extend it, so each does not replace the one before.
                selectObject(track, firstTrack ? extendSelection : true, true);
                firstTrack = false;
            }
        }
    }

    // Runs after the last object was added, so the range covers all the new children. The target
    // is null for a pure audio import.
    if (target)
        target->getRootChannel()->recomputeTimeRangeFromChildren(true, true, true, true, false);
    // The comparison guards the dereference in a scene without audio layers. Only the first audio
    // layer is recomputed.
    if (begin_t<QVAudioLayer>() != end_t<QVAudioLayer>())
        (*begin_t<QVAudioLayer>())->getRootChannel()->recomputeTimeRangeFromChildren(true, true, true, true, false);

    // Links run in both directions between all pairs: an element with two audio tracks makes 3 x 2
    // = 6 calls. An object is not linked to itself.
    if (hasVideo && trackCount > 0)
        for (QVSceneNode* a : linked)
            for (QVSceneNode* b : linked)
                if (a != b)
                    a->addLinkedID(b->getInstanceID());

    getSettings().setAnimateFlag(animate);
    // Sent last, so that whoever is notified finds the objects, ranges and links complete and the
    // animate flag restored.
    postNotification(kImportNotification);
    return true;
}
