/*
 * Supplies default values and accessors for the project, timing, still, editing and autosave
 * settings, which live in one key-value store. addProjectDefaults fills a map with starting
 * values, and the getters and setters reach the same settings by name, so a name has to be spelled
 * alike in all three places. Most setters just store the value. The two display setters also post
 * a notification when the value changes, and the setters for the autosave switch and interval call
 * one process-wide handler kept behind a mutex.
 */
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVPreferenceNotifications.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <kernwell/KWColorSpaceCache.h>

#include <runtime/Locations.h>
#include <runtime/PropertyList.h>
#include <runtime/UserDefaults.h>

#include <cmath>
#include <mutex>

namespace {

constexpr const char* kSuppressOlderVersionWarningKey = "suppressOlderVersionWarning";

std::mutex& autosaveHandlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the one shared handler, empty until one is set. Hold
// autosaveHandlerMutex() for as long as the reference is read or assigned.
std::function<void()>& autosaveHandler()
{
    static std::function<void()> handler;
    return handler;
}

void autosaveSettingsChanged()
{
    // The handler is copied under the lock and called after its release. std::mutex is not
    // recursive, so a handler that installed another handler would deadlock if it ran inside the
    // lock. The copy also keeps the callable alive if it is replaced meanwhile, so an old handler
    // may still run once after its replacement.
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(autosaveHandlerMutex());
        handler = autosaveHandler();
    }
    if (handler)
        handler();
}

// Built afresh on each call from the videos folder and a localized name: /v and Projects give
// /v/Projects. The result can differ between languages, and nothing here creates the folder.
std::string defaultAutosaveFolder()
{
    return rt::Locations::videosFolder() + "/" + QVLocalizedString("Plexa Projects Directory").toUTF8();
}

} // namespace

// Assigns through operator[], so an entry already in the map under the same key is replaced.
// DefaultNewDocument, DefaultNewDocumentShowBrowser, RecordWhilePlayback and RecordingOptions get
// no value here, so their getters have to cope with a missing entry.
void QVPreferenceManager::addProjectDefaults(std::map<std::string, rt::PropertyList>& defaults)
{
    auto add = [&defaults](const char* name, rt::PropertyList value) { defaults[keyFor(name)] = std::move(value); };

    add("NumUndoLevels", "200");
    add("DefaultProjectDuration", "10");
    add("IsDefaultProjectDurInFrames", "NO");
    add("DefaultProjectFrameRate", 8);
    add("DefaultProjectWidth", "720");
    add("DefaultProjectHeight", "480");
    // Opaque black in the color space that the converting getter also asks for. It is stored in
    // archived form, and if archiving yields nothing the key is left without a default.
    if (auto black = rt::UserDefaults::archiveColor(KWColor(0.0f, 0.0f, 0.0f, 1.0f, KWColorSpaceCache::nssRGB())))
        add("DefaultProjectBGColor", *black);
    add("DefaultGroupType", "0");
    add("TemplatesSkipPreviews", "NO");
    add("RemoveUnusedMedia", "YES");
    add("HasConvertedAutosaves", "NO");

    // These two keys are used as they stand, without keyFor, to match the accessors that read them
    // directly from _defaults.
    defaults[TimeDisplayModePreferenceKey] = "NO";
    defaults[FirstFrameNumberPreferenceKey] = "1";
    add("TimeDisplayMode", 2);
    add("TimeViewUpdateMode", "1");
    add("PlayMode", "1");
    add("LimitFrameRate", "YES");
    add("AudioMuted", "NO");
    add("AudioSyncMode", "0");
    add("AudioScrubLoopingFlag", "1");

    // With the switch below at NO the 10 means seconds; at YES the same 10 would mean frames.
    add("DefaultStillDuration", "10");
    add("IsDefaultStillDurInFrames", "NO");
    add("useProjectDurForStills", "YES");
    add("LargeStills", "1");
    add("LastNavigatedImportDirectory", "");

    add("LockKeyframesIntime", "NO");
    add("AllowSubframKeyframing", "NO");
    add("SometimesSelectParentGroup", "YES");
    add("DropPaletteDelay", "0.2");
    add("DropAtTime", "0");

    add("Autosave", "YES");
    add("AutosaveInterval", "15");
    add("AutosaveCopiesPerProject", "40");
    add("AutosaveMaxProjects", "25");
    add("AutosaveVaultPath", defaultAutosaveFolder());
    add("3rdPartyPath", "");
}

// ---- project defaults and new documents ------------------------------------

int QVPreferenceManager::getNumUndoLevels() const { return static_cast<int>(readInteger("NumUndoLevels")); }
void QVPreferenceManager::setNumUndoLevels(int levels) { writeInteger("NumUndoLevels", levels); }

double QVPreferenceManager::getDefaultProjectDurInFrames(double frameRate) const
{
    const double duration = readFloat("DefaultProjectDuration");
    if (getIsDefaultProjectDurInFrames())
        return duration;
    // 29.97 and 30 both count 30 frames a second, 23.976 counts 24.
    return duration * std::ceil(frameRate - 0.01);
}

// The unit is set separately by setIsDefaultProjectDurInFrames, and switching it does not convert
// the stored number: 10 seconds become 10 frames.
void QVPreferenceManager::setDefaultProjectDuration(double duration)
{
    writeFloat("DefaultProjectDuration", static_cast<float>(duration));
}

bool QVPreferenceManager::getIsDefaultProjectDurInFrames() const { return readBool("IsDefaultProjectDurInFrames"); }
void QVPreferenceManager::setIsDefaultProjectDurInFrames(bool inFrames) { writeBool("IsDefaultProjectDurInFrames", inFrames); }

int QVPreferenceManager::getDefaultProjectFrameRateIndex() const
{
    return static_cast<int>(readInteger("DefaultProjectFrameRate"));
}
void QVPreferenceManager::setDefaultProjectFrameRateIndex(int index) { writeInteger("DefaultProjectFrameRate", index); }

unsigned int QVPreferenceManager::getDefaultProjectWidth() const
{
    return static_cast<unsigned int>(readInteger("DefaultProjectWidth"));
}
void QVPreferenceManager::setDefaultProjectWidth(unsigned int width) { writeInteger("DefaultProjectWidth", width); }

unsigned int QVPreferenceManager::getDefaultProjectHeight() const
{
    return static_cast<unsigned int>(readInteger("DefaultProjectHeight"));
}
void QVPreferenceManager::setDefaultProjectHeight(unsigned int height) { writeInteger("DefaultProjectHeight", height); }

std::shared_ptr<const KWColor> QVPreferenceManager::getDefaultProjectBGColor() const
{
    return readOnDemandColor("DefaultProjectBGColor");
}
void QVPreferenceManager::getDefaultProjectBGColor(KWColor& color) const
{
    color = getColorInColorSpace(keyFor("DefaultProjectBGColor"), KWColorSpaceCache::nssRGB());
}
void QVPreferenceManager::setDefaultProjectBGColor(const KWColor& color)
{
    setReadOnDemandColor("DefaultProjectBGColor", color);
}

// Enumerations are stored as their numeric values here and in the accessors below, so renumbering
// an enumerator would change the meaning of settings already saved.
QVPreferenceManager::QVDefaultGroupType QVPreferenceManager::getDefaultGroupType() const
{
    return static_cast<QVDefaultGroupType>(readInteger("DefaultGroupType"));
}
void QVPreferenceManager::setDefaultGroupType(QVDefaultGroupType type) { writeInteger("DefaultGroupType", static_cast<unsigned int>(type)); }

// Returns an empty PropertyList when no dictionary is stored under the key, so an unset document
// shows as empty content rather than as a failure.
rt::PropertyList QVPreferenceManager::getDefaultNewDocument() const
{
    if (auto document = _defaults->dictionaryForKey(keyFor("DefaultNewDocument")))
        return rt::PropertyList(std::move(*document));
    return rt::PropertyList();
}
void QVPreferenceManager::setDefaultNewDocument(const rt::PropertyList& document)
{
    _defaults->setObject(keyFor("DefaultNewDocument"), document);
}

bool QVPreferenceManager::getNewDocumentShowTemplateBrowser() const
{
    return readPresenceBool("DefaultNewDocumentShowBrowser");
}
void QVPreferenceManager::setNewDocumentShowTemplateBrowser(bool show) { writeBool("DefaultNewDocumentShowBrowser", show); }

bool QVPreferenceManager::getSkipTemplatePreviews() const { return readBool("TemplatesSkipPreviews"); }
void QVPreferenceManager::setSkipTemplatePreviews(bool)
{
    // Skipping previews is not offered: the setting stays as registered.
}

bool QVPreferenceManager::getShouldSuppressOlderVersionWarning() const
{
    return _defaults->boolForKey(kSuppressOlderVersionWarningKey);
}
void QVPreferenceManager::setShouldSuppressOlderVersionWarning(bool suppress)
{
    _defaults->setBool(kSuppressOlderVersionWarningKey, suppress);
}

bool QVPreferenceManager::getRemoveUnusedMedia() const { return readBool("RemoveUnusedMedia"); }
void QVPreferenceManager::setRemoveUnusedMedia(bool remove) { writeBool("RemoveUnusedMedia", remove); }
bool QVPreferenceManager::getHasConvertedAutosaves() const { return readBool("HasConvertedAutosaves"); }
void QVPreferenceManager::setHasConvertedAutosaves(bool converted) { writeBool("HasConvertedAutosaves", converted); }

// ---- timing display and playback -------------------------------------------

bool QVPreferenceManager::getDisplayTimecode() const { return _defaults->boolForKey(TimeDisplayModePreferenceKey); }
void QVPreferenceManager::setDisplayTimecode(bool timecode)
{
    // Compared before the write, since afterwards both sides would match. The notification goes
    // out after the write, so whoever reacts to it reads the new value.
    const bool changed = _defaults->boolForKey(TimeDisplayModePreferenceKey) != timecode;
    _defaults->setBool(TimeDisplayModePreferenceKey, timecode);
    if (changed)
        QVPostDisplayPreferenceDidChange();
}

double QVPreferenceManager::getFirstFrameNumber() const { return _defaults->floatForKey(FirstFrameNumberPreferenceKey); }
void QVPreferenceManager::setFirstFrameNumber(double number)
{
    _defaults->setFloat(FirstFrameNumberPreferenceKey, static_cast<float>(number));
}

unsigned int QVPreferenceManager::getTimeDisplayMode() const
{
    return static_cast<unsigned int>(readInteger("TimeDisplayMode"));
}
void QVPreferenceManager::setTimeDisplayMode(unsigned int mode)
{
    // Same order as in setDisplayTimecode. With 2 stored, setting 2 writes but stays silent, while
    // setting 1 writes and posts once.
    const bool changed = getTimeDisplayMode() != mode;
    writeInteger("TimeDisplayMode", mode);
    if (changed)
        QVPostDisplayPreferenceDidChange();
}

QVPreferenceManager::QVTimeViewUpdateMode QVPreferenceManager::getTimeViewUpdateMode() const
{
    return static_cast<QVTimeViewUpdateMode>(readInteger("TimeViewUpdateMode"));
}
void QVPreferenceManager::setTimeViewUpdateMode(QVTimeViewUpdateMode mode) { writeInteger("TimeViewUpdateMode", static_cast<unsigned int>(mode)); }

int QVPreferenceManager::getPlayMode() const { return static_cast<int>(readInteger("PlayMode")); }
void QVPreferenceManager::setPlayMode(int mode) { writeInteger("PlayMode", mode); }
bool QVPreferenceManager::getLimitFrameRate() const { return readBool("LimitFrameRate"); }
void QVPreferenceManager::setLimitFrameRate(bool limit) { writeBool("LimitFrameRate", limit); }
bool QVPreferenceManager::getAudioMuted() const { return readBool("AudioMuted"); }
void QVPreferenceManager::setAudioMuted(bool muted) { writeBool("AudioMuted", muted); }

QVPreferenceManager::QVAudioSyncMode QVPreferenceManager::getAudioSyncMode() const
{
    return static_cast<QVAudioSyncMode>(readInteger("AudioSyncMode"));
}
void QVPreferenceManager::setAudioSyncMode(QVAudioSyncMode mode) { writeInteger("AudioSyncMode", static_cast<unsigned int>(mode)); }

bool QVPreferenceManager::getAudioScrubLooping() const { return readBool("AudioScrubLoopingFlag"); }
void QVPreferenceManager::setAudioScrubLooping(bool looping) { writeBool("AudioScrubLoopingFlag", looping); }

bool QVPreferenceManager::getRecordWhilePlayback() const { return readPresenceBool("RecordWhilePlayback"); }
void QVPreferenceManager::setRecordWhilePlayback(bool record)
{
    writeBool("RecordWhilePlayback", record);
    flush();
}

int QVPreferenceManager::getRecordingOptions() const { return static_cast<int>(readInteger("RecordingOptions")); }
void QVPreferenceManager::setRecordingOptions(int options)
{
    writeInteger("RecordingOptions", options);
    flush();
}

// ---- stills and import -----------------------------------------------------

double QVPreferenceManager::getRawDefaultStillDuration() const { return readFloat("DefaultStillDuration"); }

// Turns the still length into a CMTime on the timescale of frameDuration. The switch read by
// getUseProjectDurationForStills is not applied here, so a caller that honors it has to check it
// first.
CMTime QVPreferenceManager::getDefaultStillDuration(CMTime frameDuration) const
{
    const double duration = getRawDefaultStillDuration();
    if (getIsDefaultStillDurInFrames()) {
        // Copying frameDuration keeps its timescale, flags and epoch, and only the value is
        // scaled. With a frame of 1001/30000 and a length of 10 this gives 10010/30000. The
        // product is cut to a whole number: 2.5 such frames give 2502, not 2502.5.
        CMTime frames = frameDuration;
        frames.value = static_cast<CMTimeValue>(duration * static_cast<double>(frameDuration.value));
        return frames;
    }
    // Here the length is in seconds: 10 with a timescale of 30000 gives 300000/30000. The time is
    // fitted to the timescale, not to whole frames, so it need not be a multiple of frameDuration.
    return CMTimeMakeWithSeconds(duration, frameDuration.timescale);
}

void QVPreferenceManager::setDefaultStillDuration(double duration)
{
    writeFloat("DefaultStillDuration", static_cast<float>(duration));
}

bool QVPreferenceManager::getIsDefaultStillDurInFrames() const { return readBool("IsDefaultStillDurInFrames"); }
void QVPreferenceManager::setIsDefaultStillDurInFrames(bool inFrames) { writeBool("IsDefaultStillDurInFrames", inFrames); }
bool QVPreferenceManager::getUseProjectDurationForStills() const { return readBool("useProjectDurForStills"); }
void QVPreferenceManager::setUseProjectDurationForStills(bool use) { writeBool("useProjectDurForStills", use); }

QVPreferenceManager::QVLargeStills QVPreferenceManager::getLargeStillsMode() const
{
    return static_cast<QVLargeStills>(readInteger("LargeStills"));
}
void QVPreferenceManager::setLargeStillsMode(QVLargeStills mode) { writeInteger("LargeStills", static_cast<unsigned int>(mode)); }

KWString QVPreferenceManager::getLastNavigatedImportDirectory() const { return readString("LastNavigatedImportDirectory"); }
void QVPreferenceManager::setLastNavigatedImportDirectory(const KWString& directory)
{
    writeString("LastNavigatedImportDirectory", directory);
}

// ---- editing ---------------------------------------------------------------

bool QVPreferenceManager::getLockKeyframesInTime() const { return readBool("LockKeyframesIntime"); }
void QVPreferenceManager::setLockKeyframesInTime(bool lock)
{
    // The key is spelled with Intime here, in the getter and in the defaults. A change in one
    // place would cut it off from the others and from values already stored.
    writeBool("LockKeyframesIntime", lock);
    flush();
}

bool QVPreferenceManager::getAllowSubframeKeyframing() const { return readBool("AllowSubframKeyframing"); }
void QVPreferenceManager::setAllowSubframeKeyframing(bool allow) { writeBool("AllowSubframKeyframing", allow); }
bool QVPreferenceManager::getSometimesSelectParentGroup() const { return readBool("SometimesSelectParentGroup"); }
void QVPreferenceManager::setSometimesSelectParentGroup(bool select) { writeBool("SometimesSelectParentGroup", select); }

double QVPreferenceManager::getDropPaletteDelay() const { return readFloat("DropPaletteDelay"); }
void QVPreferenceManager::setDropPaletteDelay(double delay) { writeFloat("DropPaletteDelay", static_cast<float>(delay)); }

QVPreferenceManager::QVDropAtTime QVPreferenceManager::getDropAtTime() const { return static_cast<QVDropAtTime>(readInteger("DropAtTime")); }
void QVPreferenceManager::setDropAtTime(QVDropAtTime mode) { writeInteger("DropAtTime", static_cast<unsigned int>(mode)); }

// ---- autosave and folders --------------------------------------------------

bool QVPreferenceManager::getAutosave() const { return readBool("Autosave"); }
// Notifies on every call, even if the value is unchanged, so the handler has to tolerate repeats.
// The write comes first so that a handler reading the setting back finds the new value.
void QVPreferenceManager::setAutosave(bool autosave)
{
    writeBool("Autosave", autosave);
    autosaveSettingsChanged();
}

int QVPreferenceManager::getAutosaveInterval() const { return static_cast<int>(readInteger("AutosaveInterval")); }
void QVPreferenceManager::setAutosaveInterval(int minutes)
{
    writeInteger("AutosaveInterval", minutes);
    autosaveSettingsChanged();
}

int QVPreferenceManager::getAutosaveCopiesPerProject() const
{
    return static_cast<int>(readInteger("AutosaveCopiesPerProject"));
}
// Unlike the switch and the interval, the copy count, the project limit and the vault path are
// stored without calling the handler.
void QVPreferenceManager::setAutosaveCopiesPerProject(int copies) { writeInteger("AutosaveCopiesPerProject", copies); }
int QVPreferenceManager::getAutosaveMaxProjects() const { return static_cast<int>(readInteger("AutosaveMaxProjects")); }
void QVPreferenceManager::setAutosaveMaxProjects(int projects) { writeInteger("AutosaveMaxProjects", projects); }

KWString QVPreferenceManager::getAutosaveVaultPath() const { return readString("AutosaveVaultPath"); }
void QVPreferenceManager::setAutosaveVaultPath(const KWString& path) { writeString("AutosaveVaultPath", path); }
// Stores the present default path as an explicit value instead of removing the key. If the videos
// folder or the language changes later, the stored path stays until the next reset.
void QVPreferenceManager::resetAutosaveVaultPath() { writeString("AutosaveVaultPath", getDefaultAutosaveVaultPath()); }
KWString QVPreferenceManager::getDefaultAutosaveVaultPath() const { return KWString(defaultAutosaveFolder()); }

KWString QVPreferenceManager::get3rdPartyPluginPath() const { return readString("3rdPartyPath"); }
void QVPreferenceManager::set3rdPartyPluginPath(const KWString& path) { writeString("3rdPartyPath", path); }

// Replaces the single handler; an empty function turns the calls off. Installing a handler does
// not run it, so the installer has to read the current settings itself.
void QVPreferenceManager::setAutosaveSettingsChangedHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(autosaveHandlerMutex());
    autosaveHandler() = std::move(handler);
}
