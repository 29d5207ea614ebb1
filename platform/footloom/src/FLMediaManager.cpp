#include <footloom/FLMediaManager.h>

#include <footloom/FLClip.h>
#include <footloom/FLResult.h>
#include <footloom/FLMovieClip.h>
#include <footloom/FLPDFClip.h>
#include <footloom/FLSequenceClip.h>
#include <footloom/FLStillClip.h>

#include <imageio/KWImageReader.h>
#include <kernwell/KWRegularFile.h>

#include <cstdio>

FLMediaManager& FLMediaManager::getInstance()
{
    static FLMediaManager instance;
    return instance;
}

FLMediaManager::FLMediaManager() = default;

FLMediaManager::~FLMediaManager() = default;

std::int32_t FLMediaManager::open(const KWURL& url, std::shared_ptr<FLClip>& clip, void*, bool, std::string* reason)
{
    clip.reset();
    FLMediaLimits limits;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const auto it = _registered.find(url.getPath().toUTF8());
        if (it != _registered.end()) {
            clip = it->second;
            if (reason)
                reason->clear();
            return kFLNoErr;
        }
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
    std::shared_ptr<FLStillClip> still;
    const std::int32_t code = FLStillClip::open(url, limits, still, reason);
    if (code == kFLNoErr)
        clip = std::move(still);
    return code;
}

std::optional<FLReader> FLMediaManager::findReader(const KWURL& url, bool) const
{
    const KWURL file = url.isSequence() ? url.getURLforIndex(0) : url;
    // A pipe or device named like media is never opened for a blocking read.
    KWRegularFile opened(file.getPath().toUTF8());
    if (!opened.isOpen())
        return std::nullopt;
    std::vector<unsigned char> bytes = opened.readHead(2048);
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
    _registered[url.getPath().toUTF8()] = std::move(clip);
}

void FLMediaManager::unregisterClip(const KWURL& url)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _registered.erase(url.getPath().toUTF8());
}
