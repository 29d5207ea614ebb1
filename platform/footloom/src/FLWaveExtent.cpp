#include <footloom/FLWaveExtent.h>

#include <kernwell/KWRegularFile.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

std::uint32_t littleEndian32(const unsigned char* b)
{
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

bool isChunkID(const unsigned char* id)
{
    for (int k = 0; k < 4; ++k)
        if (id[k] < 0x20 || id[k] > 0x7E)
            return false;
    return true;
}

} // namespace

FLWaveExtent FLFindWaveExtent(KWRegularFile& file)
{
    FLWaveExtent extent;
    const std::uint64_t fileSize = file.size();
    extent.end = fileSize;
    const std::vector<unsigned char> head = file.readHead(12);
    if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(head.data() + 8, "WAVE", 4) != 0)
        return extent;
    extent.isWave = true;
    // 0xFFFFFFFF: the size is given elsewhere (RF64), or unknown; a size too
    // small to hold "WAVE" says nothing either (a recorder that stopped).
    const std::uint32_t riff = littleEndian32(head.data() + 4);
    std::uint64_t end = fileSize;
    if (riff != 0xFFFFFFFFu && riff >= 4)
        end = std::min<std::uint64_t>(fileSize, std::uint64_t(riff) + 8 + (riff & 1));
    std::uint64_t at = 12;
    while (at + 8 <= end) {
        if (extent.headersRead == FLWaveExtent::kMaxChunks) {
            end = at;
            break;
        }
        const std::vector<unsigned char> chunk = file.readAt(at, 8);
        ++extent.headersRead;
        if (chunk.size() < 8 || !isChunkID(chunk.data())) {
            // Four NULs (zero padding) or bytes that are no chunk: the sound
            // and its chunks end here.
            end = at;
            break;
        }
        const std::uint64_t size = littleEndian32(chunk.data() + 4);
        if (std::memcmp(chunk.data(), "LIST", 4) == 0 && at + 8 + size > fileSize) {
            extent.tagsPastTheEnd = true;
            break;
        }
        if (std::memcmp(chunk.data(), "data", 4) == 0 && (size == 0 || size == 0xFFFFFFFFu)) {
            // A sound chunk of unknown size (as a recorder that stopped
            // leaves it, with a RIFF size of its header alone) runs to the
            // end of the file: nothing after it can be told from its samples.
            end = fileSize;
            break;
        }
        if (std::memcmp(chunk.data(), "data", 4) == 0 && at + 8 + size > end) {
            // One cut short, or longer than its RIFF chunk says: the RIFF
            // chunk's end holds.
            break;
        }
        at += 8 + size + (size & 1);
    }
    extent.end = std::min(end, fileSize);
    return extent;
}
