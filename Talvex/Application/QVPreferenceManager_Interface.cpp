/*
 * Supplies the start values and typed accessors for the preferences of the interface around the
 * canvas: info bar, library, list columns, timeline, editors and text entry. addInterfaceDefaults
 * enters values in a map under prefixed keys, and each getter and setter pair names the same entry
 * by its short name through the read and write helpers of the class. The preview background colour
 * goes through a cached slot instead. Two library setters also compare the old value with the new
 * one and post a notification after writing if they differ, so that displays depending on them can
 * follow.
 */
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVPreferenceNotifications.h>

#include <Talvex/UI/ContextSpecificAdditions.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWManagedColorTemplate.h>
#include <runtime/NotificationCenter.h>
#include <runtime/PropertyList.h>
#include <runtime/UserDefaults.h>

#include <optional>

namespace {

// Prefix plus short name has to give the same full key that the read helpers build from that short
// name. If the two drifted apart, the getters would no longer find the defaults entered here.
constexpr const char* kPrefix = "QVPreferenceManager::";

// Builds the colour in the space from KWColorSpaceCache::nssRGB() and archives it, since a
// property list holds data and not a KWColor. If archiving fails the result is an empty
// PropertyList, so the caller still enters its key, with an empty value.
rt::PropertyList archivedSRGB(float red, float green, float blue, float alpha)
{
    const KWColor color(red, green, blue, alpha, KWColorSpaceCache::nssRGB());
    std::optional<rt::PropertyList::Data> archive = rt::UserDefaults::archiveColor(color);
    return archive ? rt::PropertyList(std::move(*archive)) : rt::PropertyList();
}

} // namespace

// Works on the map of the caller alone and does not write to the store; an entry already there
// under the same key is replaced. The short names must match those in the accessors letter for
// letter, because a misspelt one still compiles and merely leaves its getter without the default.
void QVPreferenceManager::addInterfaceDefaults(std::map<std::string, rt::PropertyList>& defaults)
{
    const std::string prefix = kPrefix;
    const char* yes = "YES";
    const char* no = "NO";

    // Switches are entered as the text YES or NO and most numbers as text too, so the typed read
    // helper behind each getter has to accept that form.
    defaults[prefix + "showTooltips"] = yes;
    defaults[prefix + "TaskListAutocloses"] = yes;
    defaults[prefix + "InfoBarShowColor"] = no;
    defaults[prefix + "InfoBarShowCoordinates"] = no;
    defaults[prefix + "InfoBarShowFrameRate"] = yes;
    // Modes are kept as the number of an enumerator, so "0" makes getInfoBarColorMode return the
    // enumerator whose value is 0.
    defaults[prefix + "InfoBarColorMode"] = "0";
    // Read by the interface kit itself; it has no prefix.
    defaults["NSProHighlightFPOPreference"] = false;

    defaults[prefix + "LibraryCreateIcons"] = yes;
    defaults[prefix + "LibraryFolderDisplay"] = "0";
    defaults[prefix + "kLibraryPhotosSource"] = kPhotosMediaSourceIdentifier;
    defaults[prefix + "LibraryClickToPlay"] = yes;

    // This entry holds the mode number, and PreviewBackgroundColor below holds the archived
    // colour. They are separate preferences with separate setters, so the colour can be kept while
    // another mode is chosen.
    defaults[prefix + "PreviewBackground"] = "0";
    // The default preview background comes from the palette (black).
    const ui::Color preview = ContextSpecificAdditions::qvDefaultPreviewBackgroundColor();
    // The palette components are narrowed to float because KWColor is built from floats here;
    // alpha is carried over as well.
    defaults[prefix + "PreviewBackgroundColor"] =
        archivedSRGB(static_cast<float>(preview.red), static_cast<float>(preview.green),
                     static_cast<float>(preview.blue), static_cast<float>(preview.alpha));

    defaults[prefix + "LayersPreviewColumn"] = yes;
    defaults[prefix + "LayersOpacityColumn"] = no;
    defaults[prefix + "LayersBlendColumn"] = no;
    defaults[prefix + "LayersDisplayMasks"] = yes;
    defaults[prefix + "LayersDisplayBehaviors"] = yes;
    defaults[prefix + "LayersDisplayEffects"] = yes;
    defaults[prefix + "LayersVerticalZoom"] = "1.8";

    // Each media list column starts visible. A column added to the list needs the same name in its
    // getter and setter; one that should start hidden needs an entry of its own outside the loop.
    for (const char* column : {"MediaPreviewColumn", "MediaTypeColumn", "MediaDurationColumn", "MediaInUseColumn",
             "MediaFrameSizeColumn", "MediaCompressorColumn", "MediaDepthColumn", "MediaFrameRateColumn",
             "MediaDataRateColumn", "MediaAudioRateColumn", "MediaAudioFormatColumn", "MediaFileSizeColumn",
             "MediaFileCreatedColumn", "MediaFileModifiedColumn"})
        defaults[prefix + column] = yes;
    defaults[prefix + "MediaVerticalZoom"] = "1.8";

    defaults[prefix + "TimelineDisplayVideo"] = yes;
    defaults[prefix + "TimelineDisplayAudio"] = no;
    defaults[prefix + "TimelineDisplayKeyframes"] = no;
    defaults[prefix + "TimelineDisplayMasks"] = yes;
    defaults[prefix + "TimelineDisplayBehaviors"] = yes;
    defaults[prefix + "TimelineDisplayEffects"] = yes;
    defaults[prefix + "TimelineVideoVerticalZoom"] = "1.555555555";
    defaults[prefix + "TimelineAudioVerticalZoom"] = "1.555555555";
    defaults[prefix + "TimelineThumbnailMode"] = "1";

    defaults[prefix + "CurveEditorAutoZoom"] = no;
    defaults[prefix + "CurveEditorSnapping"] = no;
    defaults[prefix + "CurveEditorDisplayAudioWaveform"] = no;
    defaults[prefix + "CurveEditorSnapshotChannels"] = no;
    defaults[prefix + "AudioEditorScrubbingCheck"] = yes;
    defaults[prefix + "AudioEditorRegionCheck"] = no;
    defaults[prefix + "AudioEditorShowPanningCheck"] = yes;
    defaults[prefix + "AudioEditorShowVolumeCheck"] = yes;

    // The constructor drops these two when the store already holds a value
    // for them, so that only a user who never chose gets them.
    defaults[prefix + "TextSpellCheckMode"] = yes;
    defaults[prefix + "TextGrammarCheckMode"] = yes;
}

// -- General interface -------------------------------------------------------

bool QVPreferenceManager::getShowToolTips() const { return readBool("showTooltips"); }
// The key begins in lower case and is spelt showTooltips, unlike the method name. Getter, setter
// and default agree on that spelling, and changing it would cut users off from the value they have
// saved.
void QVPreferenceManager::setShowToolTips(bool show) { writeBool("showTooltips", show); }
bool QVPreferenceManager::getTaskListAutocloses() const { return readBool("TaskListAutocloses"); }
void QVPreferenceManager::setTaskListAutocloses(bool autocloses) { writeBool("TaskListAutocloses", autocloses); }
bool QVPreferenceManager::getInfoBarShowColor() const { return readBool("InfoBarShowColor"); }
void QVPreferenceManager::setInfoBarShowColor(bool show) { writeBool("InfoBarShowColor", show); }
bool QVPreferenceManager::getInfoBarShowCoordinates() const { return readBool("InfoBarShowCoordinates"); }
void QVPreferenceManager::setInfoBarShowCoordinates(bool show) { writeBool("InfoBarShowCoordinates", show); }
bool QVPreferenceManager::getInfoBarShowFrameRate() const { return readBool("InfoBarShowFrameRate"); }
void QVPreferenceManager::setInfoBarShowFrameRate(bool show) { writeBool("InfoBarShowFrameRate", show); }
QVPreferenceManager::QVInfoBarColorMode QVPreferenceManager::getInfoBarColorMode() const
{
    return static_cast<QVInfoBarColorMode>(readInteger("InfoBarColorMode"));
}
// Stores the enumerator as a number that getInfoBarColorMode casts back, so the values of
// QVInfoBarColorMode are part of the saved format and must not be renumbered.
void QVPreferenceManager::setInfoBarColorMode(QVInfoBarColorMode mode) { writeInteger("InfoBarColorMode", static_cast<unsigned int>(mode)); }

// -- Library -----------------------------------------------------------------

bool QVPreferenceManager::getLibraryCreateIcons() const { return readBool("LibraryCreateIcons"); }
void QVPreferenceManager::setLibraryCreateIcons(bool create)
{
    // The comparison has to come before the write, because the getter reads the stored preference:
    // afterwards it would see the new value and changed would be false.
    const bool changed = getLibraryCreateIcons() != create;
    writeBool("LibraryCreateIcons", create);
    // Posted after the write, so an observer that reads the preference in response gets the new
    // value. Setting the same value again posts nothing, which spares observers a needless
    // refresh.
    if (changed)
        QVPostDisplayPreferenceDidChange();
}
QVPreferenceManager::QVLibraryFolderDisplay QVPreferenceManager::getLibraryFolderDisplay() const
{
    // Reads the entry as a switch, so the result is one of two enumerators whatever number is
    // stored: the default "0" gives kQVLibraryFoldersFirst, and a value that reads as true gives
    // kQVLibraryFoldersLast.
    return readBool("LibraryFolderDisplay") ? kQVLibraryFoldersLast : kQVLibraryFoldersFirst;
}
void QVPreferenceManager::setLibraryFolderDisplay(QVLibraryFolderDisplay display)
{
    const bool changed = getLibraryFolderDisplay() != display;
    // Written as a number but read back as a switch. The round trip therefore relies on
    // kQVLibraryFoldersFirst being 0 and kQVLibraryFoldersLast being nonzero. As in
    // setLibraryCreateIcons, the old value is taken before this write.
    writeInteger("LibraryFolderDisplay", static_cast<unsigned int>(display));
    if (changed)
        QVPostDisplayPreferenceDidChange();
}

// Shared by the two library setters above. The notification carries its name alone and does not
// tell which preference changed, so an observer has to read again each preference it depends on.
void QVPostDisplayPreferenceDidChange()
{
    rt::NotificationCenter::defaultCenter().post(kQVDisplayPreferenceDidChange);
}
// The leading k is part of the stored key. Default, getter and setter all use it, so dropping it
// in one place would separate that place from the saved value.
KWString QVPreferenceManager::getLibraryPhotosSource() const { return readString("kLibraryPhotosSource"); }
void QVPreferenceManager::setLibraryPhotosSource(const KWString& source) { writeString("kLibraryPhotosSource", source); }
bool QVPreferenceManager::getLibraryClickToPlay() const { return readBool("LibraryClickToPlay"); }
void QVPreferenceManager::setLibraryClickToPlay(bool clickToPlay) { writeBool("LibraryClickToPlay", clickToPlay); }

// -- List previews -----------------------------------------------------------

QVPreferenceManager::QVPreviewBackgroundMode QVPreferenceManager::getPreviewBackgroundMode() const
{
    return static_cast<QVPreviewBackgroundMode>(readInteger("PreviewBackground"));
}
// Changes the mode entry and leaves the colour as it is; setPreviewBackgroundColor does the
// reverse.
void QVPreferenceManager::setPreviewBackgroundMode(QVPreviewBackgroundMode mode)
{
    writeInteger("PreviewBackground", static_cast<unsigned int>(mode));
}
// The result shares ownership of the cached colour and can be null, so a caller has to test it
// before use. The overload below does that test for callers that want a plain colour value.
std::shared_ptr<const KWColor> QVPreferenceManager::getPreviewBackgroundColor() const { return cachedColor(kPreviewBGColor); }
void QVPreferenceManager::getPreviewBackgroundColor(KWManagedColorTemplate<0>& color) const
{
    // The local reference keeps the colour alive until it has been copied. With nothing cached,
    // color is reset to a default-constructed value, so the caller does not go on using what the
    // variable held before.
    if (const ColorRef kept = cachedColor(kPreviewBGColor))
        color = *kept;
    else
        color = KWManagedColorTemplate<0>();
}
void QVPreferenceManager::setPreviewBackgroundColor(const KWColor& color)
{
    // The slot is the one both getters read, and the name is the one addInterfaceDefaults fills.
    // The two are spelt differently, BG against Background, but must stay paired.
    setCachedColor(kPreviewBGColor, "PreviewBackgroundColor", color);
}

// -- Layers list -------------------------------------------------------------

bool QVPreferenceManager::getLayersPreviewColumn() const { return readBool("LayersPreviewColumn"); }
void QVPreferenceManager::setLayersPreviewColumn(bool show) { writeBool("LayersPreviewColumn", show); }
bool QVPreferenceManager::getLayersOpacityColumn() const { return readBool("LayersOpacityColumn"); }
void QVPreferenceManager::setLayersOpacityColumn(bool show) { writeBool("LayersOpacityColumn", show); }
bool QVPreferenceManager::getLayersBlendColumn() const { return readBool("LayersBlendColumn"); }
void QVPreferenceManager::setLayersBlendColumn(bool show) { writeBool("LayersBlendColumn", show); }
bool QVPreferenceManager::getLayersDisplayMasks() const { return readBool("LayersDisplayMasks"); }
void QVPreferenceManager::setLayersDisplayMasks(bool show) { writeBool("LayersDisplayMasks", show); }
bool QVPreferenceManager::getLayersDisplayBehaviors() const { return readBool("LayersDisplayBehaviors"); }
void QVPreferenceManager::setLayersDisplayBehaviors(bool show) { writeBool("LayersDisplayBehaviors", show); }
bool QVPreferenceManager::getLayersDisplayEffects() const { return readBool("LayersDisplayEffects"); }
void QVPreferenceManager::setLayersDisplayEffects(bool show) { writeBool("LayersDisplayEffects", show); }
double QVPreferenceManager::getLayersVerticalZoom() const { return readFloat("LayersVerticalZoom"); }
// The interface uses double but the store gets a float, so digits are lost: 1.8 is passed on as
// about 1.79999995. Compare a zoom that was read back with a tolerance, not with ==. The media and
// timeline zooms behave the same way.
void QVPreferenceManager::setLayersVerticalZoom(double zoom) { writeFloat("LayersVerticalZoom", static_cast<float>(zoom)); }

// -- Media list --------------------------------------------------------------

bool QVPreferenceManager::getMediaPreviewColumn() const { return readBool("MediaPreviewColumn"); }
void QVPreferenceManager::setMediaPreviewColumn(bool show) { writeBool("MediaPreviewColumn", show); }
bool QVPreferenceManager::getMediaTypeColumn() const { return readBool("MediaTypeColumn"); }
void QVPreferenceManager::setMediaTypeColumn(bool show) { writeBool("MediaTypeColumn", show); }
bool QVPreferenceManager::getMediaDurationColumn() const { return readBool("MediaDurationColumn"); }
void QVPreferenceManager::setMediaDurationColumn(bool show) { writeBool("MediaDurationColumn", show); }
bool QVPreferenceManager::getMediaInUseColumn() const { return readBool("MediaInUseColumn"); }
void QVPreferenceManager::setMediaInUseColumn(bool show) { writeBool("MediaInUseColumn", show); }
bool QVPreferenceManager::getMediaFrameSizeColumn() const { return readBool("MediaFrameSizeColumn"); }
void QVPreferenceManager::setMediaFrameSizeColumn(bool show) { writeBool("MediaFrameSizeColumn", show); }
bool QVPreferenceManager::getMediaCompressorColumn() const { return readBool("MediaCompressorColumn"); }
// The setter that belongs to getMediaCompressorColumn, despite the different method name: both use
// the key MediaCompressorColumn, which is also the name in the list of defaults.
void QVPreferenceManager::setMediaEncodraColumn(bool show) { writeBool("MediaCompressorColumn", show); }
bool QVPreferenceManager::getMediaDepthColumn() const { return readBool("MediaDepthColumn"); }
void QVPreferenceManager::setMediaDepthColumn(bool show) { writeBool("MediaDepthColumn", show); }
bool QVPreferenceManager::getMediaFrameRateColumn() const { return readBool("MediaFrameRateColumn"); }
void QVPreferenceManager::setMediaFrameRateColumn(bool show) { writeBool("MediaFrameRateColumn", show); }
bool QVPreferenceManager::getMediaDataRateColumn() const { return readBool("MediaDataRateColumn"); }
void QVPreferenceManager::setMediaDataRateColumn(bool show) { writeBool("MediaDataRateColumn", show); }
bool QVPreferenceManager::getMediaAudioRateColumn() const { return readBool("MediaAudioRateColumn"); }
void QVPreferenceManager::setMediaAudioRateColumn(bool show) { writeBool("MediaAudioRateColumn", show); }
bool QVPreferenceManager::getMediaAudioFormatColumn() const { return readBool("MediaAudioFormatColumn"); }
void QVPreferenceManager::setMediaAudioFormatColumn(bool show) { writeBool("MediaAudioFormatColumn", show); }
bool QVPreferenceManager::getMediaFileSizeColumn() const { return readBool("MediaFileSizeColumn"); }
void QVPreferenceManager::setMediaFileSizeColumn(bool show) { writeBool("MediaFileSizeColumn", show); }
bool QVPreferenceManager::getMediaFileCreatedColumn() const { return readBool("MediaFileCreatedColumn"); }
void QVPreferenceManager::setMediaFileCreatedColumn(bool show) { writeBool("MediaFileCreatedColumn", show); }
bool QVPreferenceManager::getMediaFileModifiedColumn() const { return readBool("MediaFileModifiedColumn"); }
void QVPreferenceManager::setMediaFileModifiedColumn(bool show) { writeBool("MediaFileModifiedColumn", show); }
double QVPreferenceManager::getMediaVerticalZoom() const { return readFloat("MediaVerticalZoom"); }
// Kept apart from LayersVerticalZoom and the two timeline zooms, so each list remembers its own
// row scale.
void QVPreferenceManager::setMediaVerticalZoom(double zoom) { writeFloat("MediaVerticalZoom", static_cast<float>(zoom)); }

// -- Timeline ----------------------------------------------------------------

bool QVPreferenceManager::getTimelineDisplayVideo() const { return readBool("TimelineDisplayVideo"); }
void QVPreferenceManager::setTimelineDisplayVideo(bool show) { writeBool("TimelineDisplayVideo", show); }
bool QVPreferenceManager::getTimelineDisplayAudio() const { return readBool("TimelineDisplayAudio"); }
void QVPreferenceManager::setTimelineDisplayAudio(bool show) { writeBool("TimelineDisplayAudio", show); }
bool QVPreferenceManager::getTimelineDisplayKeyframes() const { return readBool("TimelineDisplayKeyframes"); }
void QVPreferenceManager::setTimelineDisplayKeyframes(bool show) { writeBool("TimelineDisplayKeyframes", show); }
bool QVPreferenceManager::getTimelineDisplayMasks() const { return readBool("TimelineDisplayMasks"); }
void QVPreferenceManager::setTimelineDisplayMasks(bool show) { writeBool("TimelineDisplayMasks", show); }
bool QVPreferenceManager::getTimelineDisplayBehaviors() const { return readBool("TimelineDisplayBehaviors"); }
void QVPreferenceManager::setTimelineDisplayBehaviors(bool show) { writeBool("TimelineDisplayBehaviors", show); }
bool QVPreferenceManager::getTimelineDisplayEffects() const { return readBool("TimelineDisplayEffects"); }
void QVPreferenceManager::setTimelineDisplayEffects(bool show) { writeBool("TimelineDisplayEffects", show); }
double QVPreferenceManager::getTimelineVideoVerticalZoom() const { return readFloat("TimelineVideoVerticalZoom"); }
// Video and audio rows have separate zoom entries that start at the same value; writing one does
// not move the other.
void QVPreferenceManager::setTimelineVideoVerticalZoom(double zoom) { writeFloat("TimelineVideoVerticalZoom", static_cast<float>(zoom)); }
double QVPreferenceManager::getTimelineAudioVerticalZoom() const { return readFloat("TimelineAudioVerticalZoom"); }
void QVPreferenceManager::setTimelineAudioVerticalZoom(double zoom) { writeFloat("TimelineAudioVerticalZoom", static_cast<float>(zoom)); }
QVPreferenceManager::QVTimelineThumbnailMode QVPreferenceManager::getTimelineThumbnailMode() const
{
    return static_cast<QVTimelineThumbnailMode>(readInteger("TimelineThumbnailMode"));
}
void QVPreferenceManager::setTimelineThumbnailMode(QVTimelineThumbnailMode mode)
{
    // The number written here is cast straight back by the getter, so the order of the enumerators
    // in QVTimelineThumbnailMode is tied to settings already saved. The default "1" relies on that
    // order too.
    writeInteger("TimelineThumbnailMode", static_cast<unsigned int>(mode));
}
bool QVPreferenceManager::getTimelineSnapping() const { return readBool("TimelineSnapping"); }
// TimelineSnapping has no entry in addInterfaceDefaults, and neither have ShowCurveEditor,
// TextViewHeight and PublishedTextViewHeight below. That method therefore does not decide what
// their getters return before a first write.
void QVPreferenceManager::setTimelineSnapping(bool snapping) { writeBool("TimelineSnapping", snapping); }

// -- Curve editor and audio editor -------------------------------------------

bool QVPreferenceManager::getShowCurveEditor() const { return readBool("ShowCurveEditor"); }
void QVPreferenceManager::setShowCurveEditor(bool show) { writeBool("ShowCurveEditor", show); }
bool QVPreferenceManager::getCurveEditorAutoZoom() const { return readBool("CurveEditorAutoZoom"); }
// Tells no one of the change: like most setters here it just writes, and code that shows the curve
// editor has to read the preference again to notice.
void QVPreferenceManager::setCurveEditorAutoZoom(bool autoZoom) { writeBool("CurveEditorAutoZoom", autoZoom); }
bool QVPreferenceManager::getAudioEditorScrubbingCheck() const { return readBool("AudioEditorScrubbingCheck"); }
void QVPreferenceManager::setAudioEditorScrubbingCheck(bool check) { writeBool("AudioEditorScrubbingCheck", check); }
bool QVPreferenceManager::getAudioEditorRegionCheck() const { return readBool("AudioEditorRegionCheck"); }
void QVPreferenceManager::setAudioEditorRegionCheck(bool check) { writeBool("AudioEditorRegionCheck", check); }
bool QVPreferenceManager::getAudioEditorShowPanningCheck() const { return readBool("AudioEditorShowPanningCheck"); }
void QVPreferenceManager::setAudioEditorShowPanningCheck(bool check) { writeBool("AudioEditorShowPanningCheck", check); }
bool QVPreferenceManager::getAudioEditorShowVolumeCheck() const { return readBool("AudioEditorShowVolumeCheck"); }
void QVPreferenceManager::setAudioEditorShowVolumeCheck(bool check) { writeBool("AudioEditorShowVolumeCheck", check); }

// -- Text entry --------------------------------------------------------------

bool QVPreferenceManager::getSpellCheck() const { return readBool("TextSpellCheckMode"); }
// The key ends in Mode, yet the value is a plain switch, as is the one for grammar. Both names
// also appear among the defaults that are dropped once the user has a stored value, so a renamed
// key has to be changed there as well.
void QVPreferenceManager::setSpellCheck(bool check) { writeBool("TextSpellCheckMode", check); }
bool QVPreferenceManager::getGrammarCheck() const { return readBool("TextGrammarCheckMode"); }
void QVPreferenceManager::setGrammarCheck(bool check) { writeBool("TextGrammarCheckMode", check); }
float QVPreferenceManager::getTextViewHeight() const { return readFloat("TextViewHeight"); }
void QVPreferenceManager::setTextViewHeight(float height) { writeFloat("TextViewHeight", height); }
float QVPreferenceManager::getPublishedTextViewHeight() const { return readFloat("PublishedTextViewHeight"); }
// Has its own key beside TextViewHeight, so the two text views keep separate heights.
void QVPreferenceManager::setPublishedTextViewHeight(float height) { writeFloat("PublishedTextViewHeight", height); }
