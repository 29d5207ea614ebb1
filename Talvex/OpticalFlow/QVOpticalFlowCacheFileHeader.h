#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <cstdio>

namespace QVOpticalFlow::Private {

/// The header of an optical-flow cache file. On disk (versions 4 to 6, 20
/// bytes): "FLVE", the version byte, a 16-bit byte-order mark (1 in the
/// writer's order), source width, source height and total fields (32-bit
/// each), then a flags byte (bit 0 half resolution, bit 1 frame mode).
/// Version 3, read only, has skipped blocks around its sizes, stores the
/// field count plus one and has no flags (full resolution, frame mode).
/// Every multi-byte value after the mark is in the writer's byte order.
struct QV_EXPORT CacheFileHeader {
    /// The version every new file gets.
    static constexpr std::uint8_t kCurrentVersion = 6;

    std::uint8_t version = kCurrentVersion;
    /// The file's values are in the other byte order.
    bool swap = false;
    std::uint32_t sourceWidth = 0;
    std::uint32_t sourceHeight = 0;
    std::uint32_t totalFields = 0;
    /// 3 for a new header: half resolution, frame mode.
    std::uint8_t flags = 3;

    std::uint32_t getResolution() const { return flags & 1u; }
    /// 1 when bit 1 is clear.
    std::uint32_t getFieldMode() const { return (flags & 2u) ? 0u : 1u; }
    void setResolution(std::uint32_t resolution);
    void setFieldMode(std::uint32_t fieldMode);
    std::uint32_t getVectorsWidth() const;
    std::uint32_t getVectorsHeight() const;
    /// Records carry their maximum displacement (versions above 4).
    bool hasMaxDisplacement() const { return version > 4; }
    /// Bytes of the maximum displacement after a record's vectors.
    std::uint32_t getMaxDisplacementBytes() const { return version == 5 ? 16 : version >= 6 ? 8 : 0; }
    /// The size of one record; false when it does not fit 64 bits.
    bool getRecordBytes(std::uint64_t& bytes) const;

    /// Reads the header at the stream's position; false on a wrong magic,
    /// a version outside 3 to 6 or a short read. The stream is then right
    /// after the header (the table position).
    bool read(std::FILE* stream);
    /// Writes the header at the stream's position in this machine's order.
    bool write(std::FILE* stream) const;
};

} // namespace QVOpticalFlow::Private
