/*
 * Opens a URL as the kind of clip its contents call for and returns clips registered by path ahead
 * of anything on disk. The choice rests on the file's first bytes, not its name; the name serves
 * only to word the error when the bytes match nothing. The mutex guards the registered clips and
 * the limits and is not held while a file is opened, so a slow open does not block other threads.
 */
#include <footloom/FLMediaManager.h>

#include <footloom/FLClip.h>
#include <footloom/FLResult.h>
#include <footloom/FLMovieClip.h>
#include <footloom/FLPDFClip.h>
#include <footloom/FLSequenceClip.h>
#include <footloom/FLStillClip.h>

#include <imageio/KWImageReader.h>
#include <kernwell/KWRegularFile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace {

/// What a file named like a movie, a sound or a PDF is not, when its bytes
/// are none of the media this program reads: "a readable movie"; empty for
/// other names (a still's name, or none).
std::string namedKindOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "/a.b/clip" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes of a UTF-8 name can be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    auto among = [&ext](std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), ext) != names.end();
    };
    if (among({"mov", "mp4", "m4v", "3gp", "3g2", "mj2", "mkv", "webm", "avi", "mxf"}))
        return "a readable movie";
    if (among({"wav", "wave", "aif", "aiff", "aifc", "caf", "flac", "mp3", "m4a", "ogg", "oga"}))
        return "a readable sound file";
    if (ext == "pdf")
        return "a readable PDF";
    return {};
}

} // namespace

FLMediaManager& FLMediaManager::getInstance()
{
    static FLMediaManager instance;
    return instance;
}

FLMediaManager::FLMediaManager() = default;

FLMediaManager::~FLMediaManager() = default;

std::int32_t FLMediaManager::open(const KWURL& url, std::shared_ptr<FLClip>& clip, void*, bool, std::string* reason)
{
    // Cleared first, so after a failure the caller never holds a clip from an earlier call.
    clip.reset();
    FLMediaLimits limits;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Looked up before any check of the file, so a registered path need not exist on disk.
        const auto it = _registered.find(url.getPath().toUTF8());
        if (it != _registered.end()) {
            clip = it->second;
            if (reason)
                reason->clear();
            return kFLNoErr;
        }
        // Copied under the lock; a later setLimits affects only later opens.
        limits = _limits;
    }
    if (url.isEmpty()) {
        if (reason)
            *reason = "no media file named";
        return kFLErrFileNotFound;
    }
    if (url.isSequence()) {
        std::shared_ptr<FLSequenceClip> sequence;
        const std::int32_t code = FLSequenceClip::open(url, limits, sequence, reason);
        if (code == kFLNoErr)
            clip = std::move(sequence);
        return code;
    }
    // Sound files take the movie branch too, since the movie test also accepts WAV, AIFF, FLAC and
    // similar signatures.
    const std::optional<FLReader> reader = findReader(url, true);
    if (reader && reader->isMovie()) {
        std::shared_ptr<FLMovieClip> movie;
        const std::int32_t code = FLMovieClip::open(url, limits, movie, reason);
        if (code == kFLNoErr)
            clip = std::move(movie);
        return code;
    }
    if (reader && reader->getKind() == FLReader::kDocument) {
        std::shared_ptr<FLPDFClip> pdf;
        const std::int32_t code = FLPDFClip::open(url, limits, pdf, reason);
        if (code == kFLNoErr)
            clip = std::move(pdf);
        return code;
    }
    // Everything else is tried as a still, including files that are missing or not recognised, so
    // the still reader supplies their error.
    std::shared_ptr<FLStillClip> still;
    const std::int32_t code = FLStillClip::open(url, limits, still, reason);
    if (code == kFLNoErr)
        clip = std::move(still);
    // Bytes of no kind this program reads, under a movie's, a sound's or a
    // PDF's name: said as what the name promised, not as a still.
    const std::string path = url.getPath().toUTF8();
    // Only when no signature matched is the reason reworded: text saved as "a.mov" is reported as
    // not a readable movie. A damaged file with a movie signature went through the movie branch
    // and keeps that reader's reason.
    if (code == kFLErrUnsupportedFormat && !reader && reason)
        if (const std::string kind = namedKindOf(path); !kind.empty())
            *reason = path + ": not " + kind + " (its contents are no movie, sound, PDF or picture format this "
                             "program reads)";
    return code;
}

std::optional<FLReader> FLMediaManager::findReader(const KWURL& url, bool) const
{
    // A sequence is judged by the frame at index 0 alone.
    const KWURL file = url.isSequence() ? url.getURLforIndex(0) : url;
    // A pipe or device named like media is never opened for a blocking read.
    KWRegularFile opened(file.getPath().toUTF8());
    if (!opened.isOpen())
        return std::nullopt;
    std::vector<unsigned char> bytes = opened.readHead(2048);
    // The true count is taken before padding, so the tests still know how many bytes came from the
    // file: a 10-byte file gives n = 10 in a buffer of 2048.
    const std::size_t n = bytes.size();
    bytes.resize(2048); // the sniffers may look at a short file's first bytes as zeros
    const unsigned char* head = bytes.data();
    switch (KWImageReader::detect(head, n)) {
    case KWImageFormat::kPNG: return FLReader(FLReader::kStill, 0x504E4766u, "PNG");
    case KWImageFormat::kJPEG: return FLReader(FLReader::kStill, 0x4A504547u, "JPEG");
    case KWImageFormat::kTIFF: return FLReader(FLReader::kStill, 0x54494646u, "TIFF");
    case KWImageFormat::kOpenEXR: return FLReader(FLReader::kStill, 0x45585220u, "OpenEXR");
    case KWImageFormat::kPSD: return FLReader(FLReader::kLayeredStill, 0x38425053u, "PSD");
    case KWImageFormat::kUnknown: break;
    }
    if (FLPDFClip::isPDF(head, n))
        return FLReader(FLReader::kDocument, 0x50444620u, "PDF");
    // Tested last because it is the loosest test: among its signatures is a sync pattern of only
    // eleven set bits.
    if (FLMovieClip::isMovieData(head, n))
        return FLReader(FLReader::kMovie, 0x4D6F6F56u, "Movie");
    return std::nullopt;
}

FLMediaLimits FLMediaManager::getLimits() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _limits;
}

void FLMediaManager::setLimits(const FLMediaLimits& limits)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _limits = limits;
}

void FLMediaManager::registerClip(const KWURL& url, std::shared_ptr<FLClip> clip)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Registering the same path again replaces the earlier clip.
    _registered[url.getPath().toUTF8()] = std::move(clip);
}

void FLMediaManager::unregisterClip(const KWURL& url)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Callers that already hold the clip keep it through their own shared pointer; only later
    // opens go back to the file.
    _registered.erase(url.getPath().toUTF8());
}
