// The media facts, information lines, icons and thumbnails of file-system
// entries. Icons are asked for on the main thread; pictures of media files
// are made by one reader thread at a time and handed back through the
// thumbnail cache and the owner's refresh on the main loop.
#include <Talvex/CompositorObject/QVImageSequenceProgressController.h>
#include <Talvex/Library/QVFileSystemLibEntry.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/Library/QVLibThumbnail.h>
#include <Talvex/Library/QVLibWorkspaceIcons.h>
#include <Talvex/Library/QVLibraryText.h>

#include <footloom/FLAudioDescription.h>
#include <footloom/FLClip.h>
#include <footloom/FLFrameRequest.h>
#include <footloom/FLMediaManager.h>
#include <footloom/FLResult.h>
#include <footloom/FLVideoDescription.h>
#include <imageio/KWLoadBitmap.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWString.h>
#include <kernwell/KWThread.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVFactory.h>
#include <runtime/FileSystem.h>
#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>

#include <sys/stat.h>

namespace {

using WorkspaceKind = QVLibWorkspaceIcons::Kind;

// Marks the one thumbnail reader that may run: set by the main thread as it
// starts one, cleared by the reader as it ends.
std::atomic<bool> readThumbnailThread{false};
// Goes up once per reader thread that was actually created and is not lowered when one ends; a
// failed start leaves it alone.
std::atomic<std::uint64_t> gThumbnailReadersStarted{0};
// Touched on the main thread only (the hook is copied into each reader).
std::unique_ptr<KWThread> gThumbnailReaderThread;
// Each reader runs its own copy before it reads the file, so replacing the hook affects only
// readers started later.
std::function<void()> gThumbnailReaderHook;

// With no preference manager the answer is false. Then getIconForEntry neither looks in the
// thumbnail cache nor starts a reader, and no PNG beside an object file is used.
bool libraryCreatesIcons()
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    return preferences && preferences->getLibraryCreateIcons();
}

std::string mediaLowerExtension(const std::string& path)
{
    std::string extension = QVLibraryText::pathExtension(path);
    // The character goes through unsigned char because std::tolower is undefined for negative
    // values, which a plain char can hold for bytes of non-ASCII names.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// A localised format's first "%@" replaced by text (the text never acts as
// a format itself).
std::string mediaFormatText(const std::string& format, const std::string& text)
{
    // A format without the mark still shows the text, appended after a space. Only the first mark
    // is replaced and the result is not searched again, so a "%@" inside the text stays as it is.
    const std::size_t at = format.find("%@");
    return at == std::string::npos ? format + " " + text : format.substr(0, at) + text + format.substr(at + 2);
}

// A localised format's first "%d" replaced by a whole number.
std::string mediaFormatNumber(const std::string& format, long long value)
{
    const std::size_t at = format.find("%d");
    const std::string number = std::to_string(value);
    return at == std::string::npos ? format + " " + number : format.substr(0, at) + number + format.substr(at + 2);
}

std::string mediaLocalized(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }

// A frame request for a picture at time zero: one frame of the clip's own
// rate, or of 1/30 s where the rate is no usable one (stills, OpenEXR).
FLFrameRequest thumbnailFrameRequest(double rate)
{
    FLFrameRequest request;
    // The rate is rounded to a whole time scale: 29.97 gives 1/30 s and 23.976 gives 1/24 s. A
    // rate of 0.4 rounds to 0 and takes the fallback. The upper limit of 1e6 keeps the cast to a
    // 32-bit integer in range, and the finite test keeps out NaN and infinity.
    const double whole = std::round(rate);
    request.frameDuration =
        std::isfinite(rate) && whole >= 1 && whole <= 1e6 ? CMTimeMake(1, static_cast<std::int32_t>(whole)) : CMTimeMake(1, 30);
    return request;
}

// Null for a missing or empty bitmap. readThumbnail relies on that null to tell that no picture
// was made and a kind icon has to be used instead.
QVLibraryIconRef iconOfBitmap(std::shared_ptr<KWBitmap> bitmap)
{
    if (!bitmap || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0)
        return nullptr;
    return QVLibraryIcon::atFullSize(std::move(bitmap));
}

// The picture scaled into the thumbnail box (small ones grow to it).
std::shared_ptr<KWBitmap> boxedPicture(const std::shared_ptr<KWBitmap>& bitmap)
{
    if (!bitmap)
        return nullptr;
    // Negative sizes are raised to 0 before the cast, since as unsigned numbers they would turn
    // into huge ones.
    const auto [w, h] = QVLibThumbnail::boxSize(static_cast<std::uint32_t>(std::max(0, bitmap->getWidth())),
                                                static_cast<std::uint32_t>(std::max(0, bitmap->getHeight())));
    // A picture that already has the box's size is handed back as the same object, without a copy.
    if (static_cast<std::uint32_t>(bitmap->getWidth()) == w && static_cast<std::uint32_t>(bitmap->getHeight()) == h)
        return bitmap;
    return QVLibThumbnail::scaled(*bitmap, w, h);
}

// The PNG beside a library object file (same base name), when it is a
// picture of some size.
QVLibraryIconRef pictureBesideFile(const std::string& path)
{
    const std::string extension = QVLibraryText::pathExtension(path);
    // The extension and its dot are cut off, and the dot only when there is an extension:
    // "a/b.xyz" has 3 + 1 characters removed and becomes "a/b.png", while "a/b" simply gains
    // ".png".
    const std::string png = path.substr(0, path.size() - extension.size() - (extension.empty() ? 0 : 1)) + ".png";
    if (!rt::FileSystem::exists(png) && !rt::FileSystem::isDirectory(png))
        return nullptr;
    QVLibraryIconRef icon = QVLibraryEntry::loadLibraryIcon(png);
    return icon && icon->pixelWidth() > 0 && icon->pixelHeight() > 0 ? icon : nullptr;
}

// The icon a library object's factory names, for the gradient type the
// gradient icon when it names none.
QVLibraryIconRef factoryIcon(const QVLibraryEntry& entry)
{
    static const KWUUID kGradientType(0xf32e7a31, 0x146f11d8, 0xa20a000a, 0x95af9f7e);
    QVFactory* factory = entry.getFactory();
    // An entry without a factory counts as one that names no icon, so a gradient entry still
    // reaches its own icon below.
    std::string name = factory ? factory->getLibraryIconName().toUTF8() : std::string();
    if (name.empty() && entry.getFactoryID() == kGradientType)
        name = "M_Library_Gradient_Icon";
    return name.empty() ? nullptr : QVLibraryEntry::loadLibraryIcon(name);
}

// The reader thread's body: the thumbnail made and cached, the marker
// cleared, and when there is one the owner told on the main loop.
void readThumbnailStub(const std::string& file, const std::function<void()>& refresh, rt::MainLoop* loop)
{
    bool made = false;
    try {
        // The file's path serves as the cache key too; thumbnailKey gives the main thread the same
        // string to look up later.
        made = QVFileSystemLibEntry::readThumbnail(file, file) != nullptr;
    } catch (const std::exception& e) {
        rt::Log::warning(std::string("thumbnail of ") + file + ": " + e.what());
    }
    // The marker is cleared before the refresh is posted, and also after an exception. An icon
    // request made by the time the refresh runs can therefore start the next reader; left set, the
    // marker would block every later thumbnail.
    readThumbnailThread = false;
    if (made && refresh && loop)
        loop->post(refresh);
}

// Image sequences are not counted here; getIconForEntry tests for them separately with isSequence.
bool isMediaKind(WorkspaceKind kind)
{
    return kind == WorkspaceKind::movie || kind == WorkspaceKind::still || kind == WorkspaceKind::audio;
}

} // namespace

// --- Media facts ---------------------------------------------------------------------

void QVFileSystemLibEntry::setAudioFacts(std::uint32_t tracks, std::uint32_t channels, std::uint64_t samples,
                                         double sampleRate, std::uint32_t bytesPerSample)
{
    _audioTracks = tracks;
    _audioChannels = channels;
    _audioSamples = samples;
    _audioSampleRate = sampleRate;
    _audioBytesPerSample = bytesPerSample;
}

// Opens the file and copies its facts into this entry. When it cannot be opened the earlier facts
// stay untouched. readThumbnail gathers much the same facts off the main thread, but into locals
// that travel through the cache, so a new fact has to be added in both places and in
// applyCachedThumbnail.
void QVFileSystemLibEntry::extractClipMetadata(const std::string& path)
{
    std::shared_ptr<FLClip> clip;
    if (FLMediaManager::getInstance().open(KWURL(KWString(path)), clip) != kFLNoErr || !clip)
        return;
    _width = clip->getWidth();
    _height = clip->getHeight();
    // The count is capped at the largest 32-bit value, not cut to its low bits, so a very long
    // clip doesn't appear short.
    _frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(clip->getFrameCount(), UINT32_MAX));
    _frameRate = clip->getFrameRate();
    // The name is looked up by the component depth times four: 8 bits per component asks for depth
    // 32. A clip without video gets an empty name.
    _depthName = clip->hasVideo() ? QVFootage::QTDepthToName(clip->getComponentDepth() * 4).toUTF8() : std::string();
    _codecName = clip->getCodecName();
    FLVideoDescription video;
    if (clip->getVideoDescription(video) == kFLNoErr && video.pixelAspectRatio > 0)
        _pixelAspectRatio = video.pixelAspectRatio;
    _audioTracks = clip->getAudioTrackCount();
    FLAudioDescription audio;
    // Only the first audio track is described, however many _audioTracks counts.
    if (_audioTracks > 0 && clip->getAudioDescription(0, audio) == kFLNoErr) {
        _audioChannels = audio.channels;
        _audioSamples = audio.sampleCount;
        _audioSampleRate = audio.sampleRate;
        _audioBytesPerSample = audio.bytesPerSample;
        _audioCodecName = clip->getAudioCodecName(0);
    }
    // Has to come last: it needs the width and height set above, and its values replace the pixel
    // aspect and, for sequences, the frame rate read from the clip.
    applyProjectPreset();
}

// Counts frames for anything with a picture and samples for pure audio. getFrameRate chooses in
// the same order, so the two values always share a unit; a change of order in one must be made in
// the other.
std::uint32_t QVFileSystemLibEntry::getDuration()
{
    if (hasPicture())
        return _frames;
    if (hasAudio())
        return static_cast<std::uint32_t>(_audioSamples & 0xFFFFFFFFu);
    return 0;
}

double QVFileSystemLibEntry::getFrameRate()
{
    if (hasPicture())
        return _frameRate;
    if (hasAudio())
        return _audioSampleRate;
    return 0;
}

std::string QVFileSystemLibEntry::audioDurationText(std::uint64_t samples, double sampleRate, bool withHours)
{
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // rates.
    if (!(sampleRate > 0) || !std::isfinite(sampleRate))
        return {};
    // Rounds to the nearest tenth of a second, the tiny extra amount lifting halves that
    // floating-point arithmetic left just below. 2205 samples at 44100 Hz are 0.5 tenths, which
    // becomes 1 and reads "00:00.1".
    const double tenthsReal = std::floor(double(samples) * 10 / sampleRate + 0.5 + 0.0000001);
    // The upper bound keeps the following cast within long long, as converting a double that
    // doesn't fit is undefined.
    if (!(tenthsReal >= 0) || tenthsReal > 9.0e15)
        return {};
    const auto t = static_cast<long long>(tenthsReal);
    // An hour has 36000 tenths and a minute 600. For 3969000 samples at 44100 Hz, t is 900, which
    // gives 1 minute, 30 seconds and 0 tenths: "01:30.0", or "00:01:30.0" with hours. Hours are
    // held to two digits by the remainder of 100.
    const long long hours = (t / 36000) % 100, minutes = (t / 600) % 60, seconds = (t / 10) % 60, tenths = t % 10;
    char text[32];
    if (withHours || hours >= 1)
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%1lld", hours, minutes, seconds, tenths);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld.%1lld", minutes, seconds, tenths);
    return text;
}

std::string QVFileSystemLibEntry::getDurationAsString()
{
    if (hasPicture())
        return QVLibraryEntry::getDurationAsString();
    // Hours show here only from one hour up, while getDescriptionLine5 asks for them at any
    // length.
    if (hasAudio())
        return audioDurationText(_audioSamples, _audioSampleRate, false);
    return {};
}

// --- Information lines ---------------------------------------------------------------

namespace {

// Removes every trailing line feed and carriage return, so "\r\n" goes completely; line ends
// inside the text stay.
std::string withoutLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

} // namespace

std::string QVFileSystemLibEntry::getDescriptionLine2()
{
    if (isXML())
        return withoutLineEnd(getXMLDescription(1));
    // For a sequence the codec name is set into a localised phrase; other entries show the bare
    // name, which may be empty.
    if (hasPicture() && isSequence())
        return mediaFormatText(mediaLocalized("Library Sequence Name"), _codecName);
    return _codecName;
}

std::string QVFileSystemLibEntry::getDescriptionLine3()
{
    if (isXML())
        return withoutLineEnd(getXMLDescription(2));
    if (hasPicture())
        return _depthName;
    if (!hasAudio())
        return {};
    const char* plain = _audioChannels == 2   ? "Media Info Stereo"
                        : _audioChannels == 1 ? "Media Info Mono"
                                              : "Media Info Multi-channel";
    const char* sized = _audioChannels == 2   ? "Media Info Sample Size Stereo"
                        : _audioChannels == 1 ? "Media Info Sample Size Mono"
                                              : "Media Info Sample Size Multi-channel";
    // Two bytes per sample make 16 bits, put into the sized text. When the sample size is 0 the
    // plain text is used, so no "0" appears.
    const long long bits = static_cast<long long>(_audioBytesPerSample) * 8;
    return bits == 0 ? mediaLocalized(plain) : mediaFormatNumber(mediaLocalized(sized), bits);
}

std::string QVFileSystemLibEntry::getDescriptionLine4()
{
    if (isXML())
        return withoutLineEnd(getXMLDescription(3));
    char text[64];
    if (hasPicture()) {
        std::snprintf(text, sizeof text, "%u x %u", _width, _height);
        return text;
    }
    if (!hasAudio())
        return {};
    // Hertz become kilohertz with two decimals: 44100 reads "44.10".
    std::snprintf(text, sizeof text, "%.2f", _audioSampleRate / 1000);
    return std::string(text) + " " + mediaLocalized("Media Info kHz");
}

std::string QVFileSystemLibEntry::getDescriptionLine5()
{
    if (isXML())
        return withoutLineEnd(getXMLDescription(4));
    // Stills have one frame and so no duration to show. A picture that fails this test but has
    // sound falls through to the audio duration below.
    if (hasPicture() && _frameRate > 0 && _frames > 1) {
        char rate[32];
        // %g drops needless zeros: 25 shows as "25" and 30000/1001 as "29.97".
        std::snprintf(rate, sizeof rate, "%g", _frameRate);
        return durationText(_frames, _frameRate) + " @ " + rate + " " + mediaLocalized("Media Info fps");
    }
    return hasAudio() ? audioDurationText(_audioSamples, _audioSampleRate, true) : std::string();
}

// --- Icons ---------------------------------------------------------------------------

std::optional<std::string> QVFileSystemLibEntry::thumbnailKey() const
{
    // A sequence is keyed by its first frame's file, which is also the file the reader opens. If
    // no frame paths are found, the entry's own path is used; the result is empty when there is no
    // path at all.
    if (isSequence()) {
        const std::vector<std::string> frames = getSequenceFramePaths();
        if (!frames.empty())
            return frames.front();
    }
    return getAbsolutePath(true);
}

// Fits an icon into the given box by writing the size into the icon object itself. Only a real
// thumbnail with known facts uses the media's own proportions; kind icons and the like go to the
// base class.
void QVFileSystemLibEntry::rescaleIcon(const QVLibraryIconRef& icon, double width, double height)
{
    if (!icon || height <= 0)
        return;
    if (!(_flags & kRealThumbnail) || _pixelAspectRatio <= 0 || _width == 0 || _height == 0) {
        QVLibraryEntry::rescaleIcon(icon, width, height);
        return;
    }
    // The shape as displayed, pixel aspect included. 1920 x 1080 with square pixels gives about
    // 1.78. A 100 x 100 box is narrower than that, so the width rules and the size is 100 x 56.25;
    // in a 200 x 100 box the height rules and the width is about 177.8.
    const double aspect = _pixelAspectRatio * _width / _height;
    if (width / height < aspect) {
        icon->width = width;
        icon->height = width / aspect;
    } else {
        icon->height = height;
        icon->width = height * aspect;
    }
}

// Takes over what a reader left in the cache, picture and facts alike, so the entry's information
// lines are filled without opening the file again on the main thread.
QVLibraryIconRef QVFileSystemLibEntry::applyCachedThumbnail(const QVLibThumbnailCacheHit& hit, double width,
                                                            double height)
{
    resetIcons();
    // A hit may carry no facts, as for the PNG beside an object file. The entry then keeps its own
    // facts and, with kRealThumbnail unset, the base class does the scaling.
    if (const auto& info = hit.info) {
        _width = info->_width;
        _height = info->_height;
        _frameRate = info->_frameRate;
        _frames = info->_frames;
        _depthName = info->_depthName;
        _codecName = info->_codecName;
        _pixelAspectRatio = info->_pixelAspectRatio;
        _audioTracks = info->_audioTracks;
        _audioChannels = info->_audioChannels;
        _audioSamples = info->_audioSamples;
        _audioSampleRate = info->_audioSampleRate;
        _audioBytesPerSample = info->_audioBytesPerSample;
        _audioCodecName = info->_audioCodecName;
        // A cached kind icon also arrives with facts, but its shape has nothing to do with the
        // media's, so it must not be fitted by the media's proportions.
        if (!info->_isFinderIcon)
            _flags |= kRealThumbnail;
        // The reader runs off the main thread, where the presets live: the
        // preset's facts are taken here.
        applyProjectPreset();
    }
    // Follows the copying because rescaleIcon reads the flag, the size and the pixel aspect that
    // were just set, the preset's included.
    rescaleIcon(hit.image, width, height);
    return hit.image;
}

QVLibraryIconRef QVFileSystemLibEntry::getIconForEntry(double width, double height, bool& retain)
{
    retain = true;
    const auto path = getAbsolutePath(true);
    const auto sized = [&](QVLibraryIconRef icon) {
        if (icon)
            rescaleIcon(icon, width, height);
        return icon;
    };
    if (_flags & kNetworkLink)
        return sized(QVLibWorkspaceIcons::icon(WorkspaceKind::volume));
    // Cleared on each request so that a kind or folder icon isn't fitted with proportions left
    // from an earlier thumbnail; applyCachedThumbnail sets it again on a hit.
    _flags &= ~std::uint32_t(kRealThumbnail);
    const bool createIcons = libraryCreatesIcons();
    if (createIcons && path)
        if (auto hit = QVLibThumbnail::cached(*path); hit && hit->image)
            return applyCachedThumbnail(*hit, width, height);
    if (isVolume())
        return sized(QVLibWorkspaceIcons::icon(WorkspaceKind::volume));
    if (isXML()) {
        if (createIcons && path)
            if (QVLibraryIconRef beside = pictureBesideFile(*path)) {
                // Stored without facts, so the next request is answered by the cache lookup above
                // and doesn't load the PNG again.
                QVLibThumbnail::store(*path, beside, nullptr);
                return sized(beside);
            }
        readXMLData();
        if (QVLibraryIconRef named = factoryIcon(*this))
            return sized(named);
        return sized(getGenericXMLIcon());
    }
    if (isFolderOrVolume() || !isLeaf())
        return sized(getDefaultFolderIcon());
    const WorkspaceKind kind =
        isSequence() ? WorkspaceKind::sequence : QVLibWorkspaceIcons::kindForPath(path.value_or(_name), false);
    // Other documents get their kind icon as the final answer: retain stays true and no reader is
    // started.
    if (!isSequence() && !isMediaKind(kind))
        return sized(QVLibWorkspaceIcons::icon(kind));
    // This second lookup matters for sequences, whose thumbnail is stored under the first frame's
    // path and not under the entry's own.
    const auto key = thumbnailKey();
    if (createIcons && key)
        if (auto hit = QVLibThumbnail::cached(*key); hit && hit->image)
            return applyCachedThumbnail(*hit, width, height);
    // The kind icon stands in, not kept, while the picture is made.
    QVLibraryIconRef standBy = QVLibWorkspaceIcons::icon(kind);
    retain = false;
    if (createIcons && key && isReadable() && !(_flags & kAliasVolumeMissing) && !readThumbnailThread.exchange(true)) {
        // A reader that ended has still to be joined before the next starts.
        if (gThumbnailReaderThread)
            gThumbnailReaderThread->join();
        // Everything the reader needs is fetched here and captured by value. The thread never
        // touches the entry or its owner, which may be gone before it ends.
        QVLibraryOwner* owner = getOwner();
        std::function<void()> refresh = owner ? owner->thumbnailRefresh() : std::function<void()>();
        rt::MainLoop* loop = rt::MainLoop::main();
        const std::string file = *key;
        try {
            gThumbnailReaderThread = std::make_unique<KWThread>(
                KWString("org.plexa.talvex - Thumbnail Reader"),
                [file, refresh = std::move(refresh), loop, hook = gThumbnailReaderHook] {
                    if (hook)
                        hook();
                    readThumbnailStub(file, refresh, loop);
                });
            ++gThumbnailReadersStarted;
        } catch (const std::exception& e) {
            // No reader exists to clear the marker in this case, so it is cleared here; otherwise
            // no thumbnail could be made again.
            readThumbnailThread = false;
            rt::Log::warning(std::string("the thumbnail reader cannot start: ") + e.what());
        }
    }
    return sized(standBy);
}

// Chooses an icon from facts already known. It uses no thumbnail cache, starts no reader and does
// no scaling. useFinderIcons skips the icons picked by media type, leaving folder and kind icons.
QVLibraryIconRef QVFileSystemLibEntry::getSmallPreviewIconForEntry(bool useFinderIcons)
{
    const auto path = getAbsolutePath(true);
    if ((_flags & kNetworkLink) || isVolume())
        return QVLibWorkspaceIcons::icon(WorkspaceKind::volume);
    if (isXML()) {
        if (libraryCreatesIcons() && path)
            if (QVLibraryIconRef beside = pictureBesideFile(*path))
                return beside;
        readXMLData();
        if (QVLibraryIconRef named = factoryIcon(*this))
            return named;
        return getGenericXMLIcon();
    }
    const char* resource = nullptr;
    // The order of the tests matters: a sequence is named first, as it could also have just one
    // frame, and a single frame means a still before any sound is considered.
    if (!useFinderIcons && hasPicture())
        resource = isSequence()      ? "M_Library_ImageSequence_Icon"
                   : _frames == 1    ? "M_Library_Image_Icon"
                   : _audioTracks > 0 ? "M_Library_MovieWithAudio_Icon"
                                      : "M_Library_Movie_Icon";
    else if (!useFinderIcons && hasAudio())
        resource = "M_Library_Audio_Icon";
    // An icon that fails to load isn't an error; the folder and kind icons below take over.
    if (resource)
        if (QVLibraryIconRef icon = loadLibraryIcon(resource))
            return icon;
    if (isFolderOrVolume() || !isLeaf())
        if (QVLibraryIconRef folder = getDefaultFolderSmallIcon())
            return folder;
    if (isSequence())
        return QVLibWorkspaceIcons::icon(WorkspaceKind::sequence);
    return QVLibWorkspaceIcons::iconForPath(path.value_or(_name), isFolderOrVolume());
}

// --- Types, stills and movies ---------------------------------------------------------

namespace {

constexpr const char* kOpenEXRType = "com.ilm.openexr-image";

// The identifier a file's first bytes name, for the picture formats whose
// files begin with a mark of their own; empty otherwise.
std::string typeFromFileStart(const std::string& path)
{
    unsigned char head[8] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    // A file shorter than the buffer makes the read fail but still reports how many bytes came.
    // The marks are checked against that count, so the zeros left in the buffer can't complete a
    // match.
    const std::streamsize got = in.gcount();
    const auto starts = [&](std::initializer_list<unsigned char> mark) {
        if (got < static_cast<std::streamsize>(mark.size()))
            return false;
        return std::equal(mark.begin(), mark.end(), head);
    };
    if (starts({0x76, 0x2f, 0x31, 0x01}))
        return kOpenEXRType;
    if (starts({0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a}))
        return "public.png";
    if (starts({0xff, 0xd8, 0xff}))
        return "public.jpeg";
    if (starts({'I', 'I', 0x2a, 0x00}) || starts({'M', 'M', 0x00, 0x2a}))
        return "public.tiff";
    if (starts({'G', 'I', 'F', '8'}))
        return "com.compuserve.gif";
    return {};
}

// The identifier of a MIME type; none for the types without one here.
std::string typeFromMimeType(const std::string& mime)
{
    static const std::pair<const char*, const char*> kTypes[] = {
        {"image/x-exr", kOpenEXRType},
        {"image/png", "public.png"},
        {"image/jpeg", "public.jpeg"},
        {"image/tiff", "public.tiff"},
        {"image/gif", "com.compuserve.gif"},
        {"image/bmp", "com.microsoft.bmp"},
        {"image/vnd.adobe.photoshop", "com.adobe.photoshop-image"},
        {"image/x-tga", "com.truevision.tga-image"},
        {"image/x-dpx", "public.dpx"},
        {"video/quicktime", "com.apple.quicktime-movie"},
        {"video/mp4", "public.mpeg-4"},
        {"video/x-m4v", "com.apple.m4v-video"},
        {"video/x-msvideo", "public.avi"},
        {"video/mpeg", "public.mpeg"},
        {"audio/x-aiff", "public.aiff-audio"},
        {"audio/x-wav", "com.microsoft.waveform-audio"},
        {"audio/vnd.wave", "com.microsoft.waveform-audio"},
        {"audio/mpeg", "public.mp3"},
        {"audio/mp4", "public.mpeg-4-audio"},
        {"text/plain", "public.plain-text"},
        {"application/rtf", "public.rtf"},
        {"text/rtf", "public.rtf"},
        {"application/pdf", "com.adobe.pdf"},
        {"application/xml", "public.xml"},
        {"text/xml", "public.xml"},
    };
    // The match is exact, case included. An empty result lets getUTTypeForURL fall back to its
    // general type.
    for (const auto& [type, identifier] : kTypes)
        if (mime == type)
            return identifier;
    return {};
}

// The picture as 8-bit RGBA (grey spread over the colours, values beyond
// 0..1 clamped); null for an empty one.
std::shared_ptr<KWBitmap> asRGBA8(const KWBitmap& source)
{
    const int width = source.getWidth(), height = source.getHeight();
    if (width <= 0 || height <= 0)
        return nullptr;
    const KWPixelFormat::ChannelOrder order = source.getPixelFormat().getChannelOrder();
    const bool grey = KWPixelFormat::isGray(order);
    // Grey pixels become three colour channels, for which the source's grey colour space no longer
    // fits, so sRGB is used. The alpha values are copied unconverted, hence the premultiplied
    // state is carried over.
    auto out = std::make_shared<KWBitmap>(width, height, KWPixelFormat::kRGBA8,
                                          grey ? KWColorSpaceCache::sRGB() : source.getColorSpace(),
                                          source.isPremultiplied());
    const std::size_t bytes = static_cast<std::size_t>(source.getPixelFormat().getBytesPerPixel());
    for (int y = 0; y < height; ++y) {
        // Rows are found by the source's own row length, which may be more than width times pixel
        // size when rows are padded.
        const unsigned char* in = static_cast<const unsigned char*>(source.getData()) + y * source.getBytesPerRow();
        unsigned char* row = out->getRowAddress(y);
        for (int x = 0; x < width; ++x) {
            float rgba[4];
            KWPixelFormat::readRGBA(in + x * bytes, order, rgba);
            // Each value is clamped before scaling so that it fits a byte: 0.5 gives 127.5 and is
            // stored as 128, while 1.7 is stored as 255.
            for (int k = 0; k < 4; ++k)
                row[4 * x + k] = static_cast<unsigned char>(std::lround(std::clamp(rgba[k], 0.0f, 1.0f) * 255.0f));
        }
    }
    return out;
}

} // namespace

// Content goes before the name: a PNG file named "a.jpg" is reported as "public.png". A path that
// is empty or can't be examined gives an empty string, and an existing file of unknown kind gives
// "public.data".
std::string QVFileSystemLibEntry::getUTTypeForURL(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return {};
    if (S_ISDIR(st.st_mode))
        return "public.folder";
    // Only regular files are opened; opening a named pipe, for example, could block until
    // something writes to it.
    if (S_ISREG(st.st_mode)) {
        const std::string fromContent = typeFromFileStart(path);
        if (!fromContent.empty())
            return fromContent;
    }
    const std::string fromName = typeFromMimeType(QVLibWorkspaceIcons::mimeTypeForName(rt::FileSystem::lastComponent(path)));
    return fromName.empty() ? std::string("public.data") : fromName;
}

// Returns the boxed picture, while width and height describe the full-size media. The outputs are
// reset first but can be filled even when the result is null, because the clip may open where the
// picture doesn't load. They count only with a non-null result.
QVLibraryIconRef QVFileSystemLibEntry::readGIImage(const std::string& path, std::uint32_t& width,
                                                   std::uint32_t& height, std::string& codecName,
                                                   std::string& depthName)
{
    width = height = 0;
    codecName.clear();
    depthName.clear();
    const KWURL url{KWString(path)};
    std::shared_ptr<FLClip> clip;
    if (FLMediaManager::getInstance().open(url, clip) == kFLNoErr && clip) {
        width = clip->getWidth();
        height = clip->getHeight();
        codecName = clip->getCodecName();
        if (clip->hasVideo())
            depthName = QVFootage::QTDepthToName(clip->getComponentDepth() * 4).toUTF8();
    }
    std::shared_ptr<KWBitmap> picture;
    try {
        picture = KWLoadBitmap(url);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!picture)
        return nullptr;
    // The box is scaled from 8-bit four-channel pixels.
    const KWPixelFormat format = picture->getPixelFormat();
    // Four bytes per pixel alone don't prove four 8-bit channels, since a single 32-bit float
    // channel has the same size; hence the separate float test.
    if (format.isFloat() || format.getBytesPerPixel() != 4)
        picture = asRGBA8(*picture);
    return iconOfBitmap(boxedPicture(picture));
}

// Checks that the media library can open the file, or a sequence's first frame, and returns that
// one path. On failure the list is empty and the reason is logged, or the path when no reason was
// given.
std::vector<std::string> QVFileSystemLibEntry::createPlaceholderMovie(const std::string& path)
{
    std::vector<std::string> movie;
    const KWURL url{KWString(path)};
    const std::string first = url.isSequence() ? url.getURLforIndex(0).getPath().toUTF8() : path;
    std::shared_ptr<FLClip> clip;
    std::string reason;
    if (FLMediaManager::getInstance().open(KWURL(KWString(first)), clip, nullptr, true, &reason) == kFLNoErr && clip)
        movie.push_back(first);
    else
        rt::Log::error("createPlaceholderMovie - " + (reason.empty() ? first : reason));
    return movie;
}

std::vector<std::string> QVFileSystemLibEntry::createReferenceMovie(const std::string& path)
{
    return QVImageSequenceProgressController::buildReferenceMovie(KWURL(KWString(path)), "createReferenceMovie", {});
}

// --- The reader ----------------------------------------------------------------------

QVLibraryIconRef QVFileSystemLibEntry::readThumbnail(const std::string& path, const std::string& key)
{
    std::uint32_t width = 0, height = 0, frames = 0, tracks = 0, channels = 0, bytesPerSample = 0;
    double rate = 0, aspect = 1, sampleRate = 0;
    std::uint64_t samples = 0;
    std::string depth, codec, audioCodec;
    std::shared_ptr<KWBitmap> picture;
    // A picture the image service reads whole is read as a still; OpenEXR
    // files and everything else go through the media library.
    bool readAsStill = false;
    if (getUTTypeForURL(path) != kOpenEXRType) {
        // Separate variables keep the facts of a failed still read out of the result; they are
        // taken over only with a picture.
        std::uint32_t stillWidth = 0, stillHeight = 0;
        std::string stillCodec, stillDepth;
        if (QVLibraryIconRef still = readGIImage(path, stillWidth, stillHeight, stillCodec, stillDepth)) {
            width = stillWidth;
            height = stillHeight;
            codec = std::move(stillCodec);
            depth = std::move(stillDepth);
            frames = 1;
            // Already scaled into the box by readGIImage, unlike the clip's frame further down,
            // which still has to go through boxedPicture.
            picture = still->bitmap;
            readAsStill = true;
        }
    }
    FLMediaManager& media = FLMediaManager::getInstance();
    const KWURL url{KWString(path)};
    std::shared_ptr<FLClip> clip;
    if (!readAsStill && media.open(url, clip) == kFLNoErr && clip) {
        width = clip->getWidth();
        height = clip->getHeight();
        frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(clip->getFrameCount(), UINT32_MAX));
        rate = clip->getFrameRate();
        FLVideoDescription video;
        if (clip->getVideoDescription(video) == kFLNoErr && video.pixelAspectRatio > 0)
            aspect = video.pixelAspectRatio;
        tracks = clip->getAudioTrackCount();
        FLAudioDescription audio;
        if (tracks > 0 && clip->getAudioDescription(0, audio) == kFLNoErr) {
            channels = audio.channels;
            samples = audio.sampleCount;
            sampleRate = audio.sampleRate;
            bytesPerSample = audio.bytesPerSample;
            audioCodec = clip->getAudioCodecName(0);
        }
        codec = clip->getCodecName();
        const auto reader = media.findReader(url);
        const bool still = (reader && reader->isStill()) || mediaLowerExtension(path) == "exr";
        if (clip->hasVideo()) {
            depth = QVFootage::QTDepthToName(clip->getComponentDepth() * 4).toUTF8();
            std::shared_ptr<KWBitmap> frame;
            // A still passes 0 as its rate, which makes thumbnailFrameRequest use 1/30 s. If no
            // frame comes back, the facts are kept and a kind icon is used.
            if (clip->getFrameAsBitmap(kCMTimeZero, thumbnailFrameRequest(still ? 0 : rate), frame) == kFLNoErr)
                picture = boxedPicture(frame);
        }
        // Overrides what the clip reported, so getDescriptionLine5 shows no frame duration or rate
        // for a still.
        if (still) {
            frames = 1;
            rate = 0;
            aspect = 1;
        }
        clip.reset();
    }
    QVLibraryIconRef image = iconOfBitmap(picture);
    // Also true for pure audio. The kind icon is cached with its facts like a picture, so the next
    // request finds it and doesn't start another reader for the same file.
    const bool kindIcon = !image;
    if (kindIcon) {
        const bool isFolder = rt::FileSystem::isDirectory(path);
        image = QVLibWorkspaceIcons::iconForPath(path, isFolder);
    }
    if (!image)
        return nullptr;
    // The facts are shared as a const object, so nothing can change them through this pointer once
    // the main thread can read them. The values go by position, with several numbers side by side,
    // so their order has to follow the constructor's.
    auto info = std::make_shared<const QVLibThumbnailInfo>(width, height, rate, frames, depth, aspect, codec, tracks,
                                                           channels, samples, sampleRate, bytesPerSample, audioCodec,
                                                           kindIcon);
    QVLibThumbnail::store(key, image, std::move(info));
    return image;
}

// Blocks until the last started reader has ended. A refresh it posted may still be waiting on the
// main loop afterwards.
void QVFileSystemLibEntry::waitForThumbnailThread()
{
    if (gThumbnailReaderThread)
        gThumbnailReaderThread->join();
}

// Tells of the marker, not of the thread: it turns false just before the reader posts its refresh.
bool QVFileSystemLibEntry::isThumbnailReaderRunning() { return readThumbnailThread; }

std::uint64_t QVFileSystemLibEntry::thumbnailReadersStarted() { return gThumbnailReadersStarted; }

void QVFileSystemLibEntry::setThumbnailReaderHook(std::function<void()> hook) { gThumbnailReaderHook = std::move(hook); }

namespace {

// Built on first use, so it can be reached even while other static objects are still being set up.
// It starts empty, which makes applyProjectPreset do nothing.
QVFileSystemLibEntry::ProjectPresetLookup& projectPresetLookup()
{
    static QVFileSystemLibEntry::ProjectPresetLookup lookup;
    return lookup;
}

} // namespace

void QVFileSystemLibEntry::setProjectPresetLookup(ProjectPresetLookup lookup)
{
    projectPresetLookup() = std::move(lookup);
}

bool QVFileSystemLibEntry::hasProjectPresetLookup() { return static_cast<bool>(projectPresetLookup()); }

QVFileSystemLibEntry::ProjectPresetLookup QVFileSystemLibEntry::getProjectPresetLookup() { return projectPresetLookup(); }

// Lets a preset found by the frame size correct the facts just read. It has to run after _width
// and _height are set; without a lookup, a size or a matching preset, nothing changes.
void QVFileSystemLibEntry::applyProjectPreset()
{
    const ProjectPresetLookup& lookup = projectPresetLookup();
    PresetFacts facts;
    if (!lookup || _width == 0 || _height == 0 || !lookup(_width, _height, facts))
        return;
    if (facts.pixelAspectRatio > 0 && std::isfinite(facts.pixelAspectRatio))
        _pixelAspectRatio = facts.pixelAspectRatio;
    // Only sequences take the preset's rate; a movie keeps the one its clip reported. The pixel
    // aspect above applies to both.
    if (isSequence() && facts.frameRate > 0 && std::isfinite(facts.frameRate))
        _frameRate = facts.frameRate;
}
