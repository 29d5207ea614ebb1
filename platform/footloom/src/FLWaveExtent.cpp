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

std::uint32_t bigEndian32(const unsigned char* b)
{
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | std::uint32_t(b[3]);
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

FLAiffFrames FLReadAiffFrames(KWRegularFile& file)
{
    FLAiffFrames frames;
    const std::uint64_t fileSize = file.size();
    const std::vector<unsigned char> head = file.readHead(12);
    if (head.size() < 12 || std::memcmp(head.data(), "FORM", 4) != 0)
        return frames;
    const bool compressedForm = std::memcmp(head.data() + 8, "AIFC", 4) == 0;
    if (!compressedForm && std::memcmp(head.data() + 8, "AIFF", 4) != 0)
        return frames;
    bool haveCommon = false, haveSound = false, plainSamples = !compressedForm;
    std::uint32_t channels = 0, bytesPerSample = 0;
    std::uint64_t soundBytes = 0;
    std::uint64_t at = 12;
    for (unsigned read = 0; read < FLAiffFrames::kMaxChunks && at + 8 <= fileSize; ++read) {
        const std::vector<unsigned char> chunk = file.readAt(at, 8);
        if (chunk.size() < 8 || !isChunkID(chunk.data()))
            break;
        const std::uint64_t size = bigEndian32(chunk.data() + 4);
        if (std::memcmp(chunk.data(), "COMM", 4) == 0 && !haveCommon) {
            const std::vector<unsigned char> common = file.readAt(at + 8, 22);
            if (common.size() < 8)
                break;
            haveCommon = true;
            channels = std::uint32_t(common[0]) << 8 | common[1];
            frames.claimed = bigEndian32(common.data() + 2);
            bytesPerSample = ((std::uint32_t(common[6]) << 8 | common[7]) + 7) / 8;
            // AIFF-C names its compression after the sample rate: "NONE"
            // and the byte-swapped "sowt" are samples as they are.
            if (compressedForm && common.size() >= 22)
                plainSamples = std::memcmp(common.data() + 18, "NONE", 4) == 0 ||
                               std::memcmp(common.data() + 18, "sowt", 4) == 0;
        } else if (std::memcmp(chunk.data(), "SSND", 4) == 0 && !haveSound) {
            haveSound = true;
            // After the offset and block size; no more than the file holds.
            const std::uint64_t available = fileSize - std::min(fileSize, at + 16);
            soundBytes = size >= 8 ? std::min(size - 8, available) : 0;
        }
        at += 8 + size + (size & 1);
    }
    frames.isAiff = haveCommon;
    if (haveCommon && haveSound && plainSamples && channels > 0 && bytesPerSample > 0) {
        frames.heldKnown = true;
        frames.held = soundBytes / (std::uint64_t(channels) * bytesPerSample);
    }
    return frames;
}
