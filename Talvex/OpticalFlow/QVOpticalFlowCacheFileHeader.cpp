/*
 * Reads and writes the header at the front of a cache file and derives from it the size of a
 * vector field and its record. Reading settles the version and byte order first, since they decide
 * the layout and swapping of what follows. The size methods then work from the source size, the
 * flags and the version.
 */
#include <Talvex/OpticalFlow/QVOpticalFlowByteOrder.h>
#include <Talvex/OpticalFlow/QVOpticalFlowCacheFileHeader.h>

#include <cstring>

namespace {
constexpr char kOpticalFlowCacheMagic[4] = {'F', 'L', 'V', 'E'};
} // namespace

using QVOpticalFlow::Private::CacheFileHeader;

void CacheFileHeader::setResolution(std::uint32_t resolution)
{
    // Any value other than 1 selects full resolution; the other flag bits keep their state.
    flags = resolution == 1 ? std::uint8_t(flags | 1u) : std::uint8_t(flags & ~1u);
}

void CacheFileHeader::setFieldMode(std::uint32_t fieldMode)
{
    // The bit has the opposite sense to the argument: 0 sets it and any other value clears it.
    flags = fieldMode == 0 ? std::uint8_t(flags | 2u) : std::uint8_t(flags & ~2u);
}

std::uint32_t CacheFileHeader::getVectorsWidth() const
{
    const std::uint32_t width = getResolution() == 1 ? sourceWidth / 2 : sourceWidth;
    // Field mode keeps two vectors per column side by side; a width past
    // 2^31 cannot be described (such a header is refused when read).
    return getFieldMode() == 1 ? width * 2 : width;
}

std::uint32_t CacheFileHeader::getVectorsHeight() const
{
    return getResolution() == 1 ? sourceHeight / 2 : sourceHeight;
}

// The width is doubled in 64 bits here, where the 32-bit getVectorsWidth would wrap. A version 6
// file of a 1920 x 1080 source, at half resolution in frame mode, has records of 960 x 540 x 8 + 8
// = 4147208 bytes.
bool CacheFileHeader::getRecordBytes(std::uint64_t& bytes) const
{
    const std::uint64_t width = getResolution() == 1 ? sourceWidth / 2 : sourceWidth;
    const std::uint64_t columns = getFieldMode() == 1 ? width * 2 : width;
    std::uint64_t vectors = 0;
    if (__builtin_mul_overflow(columns, std::uint64_t(getVectorsHeight()), &vectors) ||
        __builtin_mul_overflow(vectors, std::uint64_t(8), &bytes) ||
        __builtin_add_overflow(bytes, std::uint64_t(getMaxDisplacementBytes()), &bytes))
        return false;
    // The column count must also fit the 32 bits that getVectorsWidth returns.
    return columns <= 0xffffffffu;
}

bool CacheFileHeader::read(std::FILE* stream)
{
    using namespace QVOpticalFlow::Private;
    char magic[4];
    if (std::fread(magic, 1, 4, stream) != 4 || std::memcmp(magic, kOpticalFlowCacheMagic, 4) != 0)
        return false;
    if (std::fread(&version, 1, 1, stream) != 1 || version < 3 || version > 6)
        return false;
    std::uint16_t mark = 0;
    if (std::fread(&mark, sizeof(mark), 1, stream) != 1)
        return false;
    // The mark is read raw because it decides the swapping: a 1 written in the other order arrives
    // as 256.
    swap = mark != 1;
    if (version >= 4) {
        if (!ReadValue(stream, swap, sourceWidth) || !ReadValue(stream, swap, sourceHeight) ||
            !ReadValue(stream, swap, totalFields) || std::fread(&flags, 1, 1, stream) != 1)
            return false;
    } else {
        std::uint32_t skip = 0;
        if (!ReadValue(stream, swap, skip))
            return false;
        if (!std::feof(stream) && !std::ferror(stream) && std::fseek(stream, long(skip), SEEK_CUR) != 0)
            return false;
        std::uint32_t countPlusOne = 0;
        if (!ReadValue(stream, swap, sourceWidth) || !ReadValue(stream, swap, sourceHeight) ||
            !ReadValue(stream, swap, countPlusOne))
            return false;
        totalFields = countPlusOne - 1;
        flags = 2;
        // Passes the rest of the version 3 header, so that the stream stops at the table position.
        if (std::fseek(stream, 18, SEEK_CUR) != 0)
            return false;
    }
    return !std::feof(stream) && !std::ferror(stream);
}

bool CacheFileHeader::write(std::FILE* stream) const
{
    using namespace QVOpticalFlow::Private;
    const std::uint16_t mark = 1;
    return std::fwrite(kOpticalFlowCacheMagic, 1, 4, stream) == 4 && std::fwrite(&version, 1, 1, stream) == 1 &&
           WriteValue(stream, false, mark) && WriteValue(stream, false, sourceWidth) &&
           WriteValue(stream, false, sourceHeight) && WriteValue(stream, false, totalFields) &&
           std::fwrite(&flags, 1, 1, stream) == 1;
}
