#include "RenderOutput.h"

#include <imageio/KWImageWriter.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWException.h>
#include <kernwell/KWFileWriteStream.h>
#include <kernwell/KWInfo.h>
#include <nimbrel/cpu/NBCPURenderer.h>

#include <dirent.h>
#include <fcntl.h>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace plexa {

namespace {

KWImageWriter::Options writerOptions(unsigned colorMode, const RenderOutput::Encoding& encoding)
{
    KWImageWriter::Options options;
    options.format = encoding.format;
    options.bits = encoding.bits;
    options.channels = colorMode == RenderOutput::kOpaqueRGB     ? KWImageWriter::Channels::kRGB
                       : colorMode == RenderOutput::kAlphaAsGray ? KWImageWriter::Channels::kAlphaAsGray
                                                                 : KWImageWriter::Channels::kRGBA;
    options.compression = encoding.compression == RenderOutput::Compression::small ? KWImageWriter::Compression::kSmall
                                                                                  : KWImageWriter::Compression::kFast;
    // A rendered bitmap's first row is the frame's bottom (y grows
    // upwards); a picture file starts at its top.
    options.bottomRowFirst = true;
    // A frame is converted and compressed in bands on the tile threads the
    // renderers share, beside the tiles of the frames in flight.
    if (const int threads = KWInfo::getWorkerCount(); threads > 1)
        options.parallel = [threads](int count, const std::function<void(int)>& fn) {
            NBCPURenderer::RunOnSharedThreads(count, fn, threads);
        };
    return options;
}

} // namespace

std::optional<RenderOutput::Encoding> RenderOutput::encodingFor(const std::string& name, std::optional<int> bits,
                                                                std::string* why)
{
    Encoding encoding;
    encoding.format = KWImageWriter::formatForName(name);
    if (encoding.format == KWImageFormat::kUnknown) {
        if (why)
            *why = "\"" + name + "\" names no still format (.png, .tif, .tiff, .exr)";
        return std::nullopt;
    }
    encoding.bits = bits ? *bits : KWImageWriter::defaultBits(encoding.format);
    if (std::string refused = KWImageWriter::checkDepth(encoding.format, encoding.bits); !refused.empty()) {
        if (why)
            *why = std::move(refused);
        return std::nullopt;
    }
    return encoding;
}

int RenderOutput::renderBitsFor(const Encoding& encoding)
{
    if (encoding.bits == 8)
        return 8;
    return encoding.bits == 16 && encoding.format == KWImageFormat::kOpenEXR ? 16 : 32;
}

const char* RenderOutput::formatName(KWImageFormat format)
{
    switch (format) {
    case KWImageFormat::kPNG: return "png";
    case KWImageFormat::kTIFF: return "tiff";
    case KWImageFormat::kOpenEXR: return "exr";
    default: return "unknown";
    }
}

std::vector<unsigned char> RenderOutput::encodeFrame(const KWBitmap& rendered, unsigned colorMode,
                                                     Compression compression)
{
    Encoding encoding;
    encoding.compression = compression;
    return encodeFrame(rendered, colorMode, encoding);
}

std::vector<unsigned char> RenderOutput::encodeFrame(const KWBitmap& rendered, unsigned colorMode,
                                                     const Encoding& encoding)
{
    if (rendered.getWidth() <= 0 || rendered.getHeight() <= 0)
        KW_THROW(KWIllegalArgumentException, "a frame without pixels cannot be written");
    return KWImageWriter::encode(rendered, writerOptions(colorMode, encoding));
}

bool RenderOutput::writeAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                                   const std::function<bool()>& keepGoing)
{
    return KWImageWriter::writeAtomically(path, bytes, keepGoing);
}

namespace {

/// Whether entry is the name KWFileWriteStream gives the temporary file of
/// one of names: "." NAME "." and the six letters or digits mkstemp puts in
/// place of "XXXXXX".
bool isTemporaryOf(const std::string& entry, const std::set<std::string>& names)
{
    constexpr std::size_t kRandom = 6;
    if (entry.size() < 2 + kRandom + 1 || entry[0] != '.' || entry[entry.size() - kRandom - 1] != '.')
        return false;
    for (std::size_t i = entry.size() - kRandom; i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return names.count(entry.substr(1, entry.size() - kRandom - 2)) != 0;
}

/// When this run began: a temporary changed later is never taken for an
/// abandoned one.
timespec runStartForTemporaries()
{
    static const timespec start = [] {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return now;
    }();
    return start;
}

// Taken as the program starts, before any clean-up can ask.
[[maybe_unused]] const timespec gRunStartForTemporaries = runStartForTemporaries();

} // namespace

std::vector<std::string> RenderOutput::removeStaleTemporaries(const std::vector<std::string>& files, bool report)
{
    // Each folder is read once, however many frames it holds.
    std::map<std::string, std::set<std::string>> byFolder;
    for (const std::string& file : files) {
        const std::size_t slash = file.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
        const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
        if (!name.empty())
            byFolder[folder].insert(name);
    }
    std::vector<std::string> removed;
    for (const auto& [folder, names] : byFolder) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        std::vector<std::string> stale;
        while (const dirent* entry = ::readdir(dir))
            if (isTemporaryOf(entry->d_name, names))
                stale.emplace_back(entry->d_name);
        for (const std::string& name : stale) {
            // Regular files of this user only, that no living writer holds
            // locked and unchanged since this run began; a link of that name
            // is left, and so is whatever it points to.
            if (KWFileWriteStream::removeAbandonedTemporary(fd, name, runStartForTemporaries()))
                removed.push_back(folder == "/" ? "/" + name : folder + "/" + name);
        }
        ::closedir(dir); // closes fd
    }
    if (report)
        for (const std::string& path : removed)
            std::fprintf(stderr, "plexa: %s: removed (the temporary file of an interrupted write)\n", path.c_str());
    return removed;
}

} // namespace plexa
