/*
 * Saves and loads block-compressed images as a 31-byte header followed by a deflated pixel stream.
 * The writer fills a temporary file, patches the stream length into the header once it is known,
 * and renames the file into place only after each step has succeeded. The loader validates header
 * fields as it reads them, checks the declared sizes against the real file before allocating, and
 * then inflates in chunks straight into the image. Both sides share the little-endian helpers and
 * the colour codes, so a change to the layout must be made in both.
 */
#include <Vantrix/VxCompressedImage.h>

#include <kernwell/KWColorSpaceCache.h>
#include <imageio/KWDeflateStream.h>
#include <kernwell/KWException.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const kMagicBytes = "dxt1";

namespace {

constexpr std::size_t kChunk = 1u << 20; // 1 MiB buffers both ways
// 4 signature + 1 version + 4 width + 4 height + 1 compression + 1 colour space + 8 byte count + 8
// stream length = 31.
constexpr std::size_t kHeaderSize = 31;

// Shifting instead of copying memory makes the file independent of the host's byte order: 0x0102
// with n = 2 is stored as 02 01. n may be at most 8.
void vxPutLE(unsigned char* out, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint64_t vxGetLE(const unsigned char* in, int n)
{
    uint64_t v = 0;
    // The cast comes before the shift because a byte promoted to int could not be shifted by 32 or
    // more.
    for (int i = 0; i < n; ++i)
        v |= static_cast<uint64_t>(in[i]) << (8 * i);
    return v;
}

// The codes are part of the file format and must match the switch in loadCompressedImage. A space
// outside the three known ones is not preserved: it reads back as linear Rec. 709.
int vxColorCode(const KWColorSpaceHandle& space)
{
    if (KWColorSpaceHandle::isSameColorSpace(space, KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709)))
        return 0;
    if (KWColorSpaceHandle::isSameColorSpace(space, KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB)))
        return 1;
    if (KWColorSpaceHandle::isSameColorSpace(space, KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kRec709)))
        return 2;
    return 0; // any other space is written as linear Rec. 709
}

// Writes all of `size` bytes; false on any failure.
bool vxWriteAll(std::FILE* f, const void* data, std::size_t size)
{
    return size == 0 || std::fwrite(data, 1, size, f) == size;
}

} // namespace

VxCompressedImage::VxCompressedImage() = default;

VxCompressedImage::VxCompressedImage(unsigned int w, unsigned int h, unsigned long n, const void* source,
                                     const KWColorSpaceHandle& space, CompressionType type)
{
    reset(w, h, n, source, space, type);
}

void VxCompressedImage::reset(unsigned int w, unsigned int h, unsigned long n, const void* source,
                              const KWColorSpaceHandle& space, CompressionType type)
{
    if (n == 0)
        KW_THROW(KWIllegalArgumentException, "VxCompressedImage::reset: byte count 0");
    // Allocated before any field changes, so a failed allocation leaves the image as it was.
    // Copies of the image that share the old array keep it.
    std::shared_ptr<unsigned char[]> fresh(new unsigned char[n]);
    // Without a source the new bytes are uninitialised; the loader relies on this and fills them
    // itself.
    if (source)
        std::memcpy(fresh.get(), source, n);
    width = w;
    height = h;
    bytes = n;
    colorSpace = space;
    compression = type;
    data = std::move(fresh);
}

int writeCompressedImage(const std::string& path, const VxCompressedImage& image)
{
    if (image.empty() || path.empty())
        return -1;
    // A temporary file beside the target, renamed over it at the end.
    std::string temporary = path + ".XXXXXX";
    // mkstemp replaces the six X characters in place, so it needs a writable, null-terminated
    // buffer; the name it chose is copied back afterwards.
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return -1;
    temporary.assign(name.data());
    std::FILE* f = ::fdopen(fd, "wb");
    // The descriptor belongs to the stream only once fdopen succeeds, so on failure it has to be
    // closed by hand.
    if (!f) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return -1;
    }
    bool ok = true;
    unsigned char header[kHeaderSize] = {};
    std::memcpy(header, kMagicBytes, 4);
    header[4] = 0;
    vxPutLE(header + 5, image.width, 4);
    vxPutLE(header + 9, image.height, 4);
    header[13] = static_cast<unsigned char>(image.compression & 0xff);
    header[14] = static_cast<unsigned char>(vxColorCode(image.colorSpace));
    vxPutLE(header + 15, image.bytes, 8);
    // Bytes 23 to 30 hold the stream length, written once it is known.
    ok = vxWriteAll(f, header, sizeof header);

    uint64_t streamLength = 0;
    if (ok) {
        KWDeflater deflater(9);
        // The sink returns false on a failed write so that compress can report it, and counts only
        // bytes that reached the stream. That count becomes the header's length field.
        ok = deflater.isValid() &&
             deflater.compress(image.data.get(), static_cast<std::size_t>(image.bytes), true,
                               [&](const unsigned char* bytes, std::size_t count) {
                                   if (!vxWriteAll(f, bytes, count))
                                       return false;
                                   streamLength += count;
                                   return true;
                               });
    }
    if (ok) {
        unsigned char length[8];
        vxPutLE(length, streamLength, 8);
        // Offset 23 is the sum of the fields before the length: 4 + 1 + 4 + 4 + 1 + 1 + 8. The
        // header was written with zeros there.
        ok = std::fseek(f, 23, SEEK_SET) == 0 && vxWriteAll(f, length, 8) && std::fseek(f, 0, SEEK_END) == 0;
    }
    // The call stands left of && so that it runs even after an earlier failure, while ok can only
    // go from true to false.
    ok = std::fflush(f) == 0 && ok;
    // The contents are forced to disk before the rename, so that the target name does not come to
    // point at data still waiting to be written.
    ok = ::fsync(::fileno(f)) == 0 && ok;
    // Closed on success and failure alike; an error reported only at close still counts as a
    // failed write.
    const bool closed = std::fclose(f) == 0;
    ok = ok && closed;
    // umask can be read only by setting it, hence the pair of calls. A mask of 022 gives mode
    // 0644.
    if (ok) {
        // mkstemp makes the file private; give it the usual mode.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(temporary.c_str(), 0666 & ~mask);
        ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    }
    // Covers a failed rename as well as failed writes, so no temporary file is left behind.
    if (!ok) {
        ::unlink(temporary.c_str());
        return -1;
    }
    return 0;
}

VxCompressedImage loadCompressedImage(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return VxCompressedImage();
    // Closes the file on each of the many early returns below.
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{f};

    unsigned char header[kHeaderSize];
    if (std::fread(header, 1, 4, f) != 4 || std::memcmp(header, kMagicBytes, 4) != 0)
        return VxCompressedImage();
    if (std::fread(header + 4, 1, 1, f) != 1 || header[4] != 0)
        return VxCompressedImage();
    // Nine bytes: width, height and the compression byte.
    if (std::fread(header + 5, 1, 9, f) != 9)
        return VxCompressedImage();
    const uint32_t width = static_cast<uint32_t>(vxGetLE(header + 5, 4));
    const uint32_t height = static_cast<uint32_t>(vxGetLE(header + 9, 4));
    const int compression = header[13];
    // kNone (0) is refused too, and the check makes the later cast to the enum valid.
    if (compression < VxCompressedImage::kFirstType || compression > VxCompressedImage::kLastType)
        return VxCompressedImage();
    if (std::fread(header + 14, 1, 1, f) != 1)
        return VxCompressedImage();
    KWColorSpaceHandle space;
    switch (header[14]) {
    case 0:
        space = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kLinearRec709);
        break;
    case 1:
        space = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kSRGB);
        break;
    case 2:
        space = KWColorSpaceCache::getColorSpaceByID(KWColorSpaceCache::kRec709);
        break;
    default:
        return VxCompressedImage();
    }
    // The two 8-byte fields, pixel byte count and stream length.
    if (std::fread(header + 15, 1, 16, f) != 16)
        return VxCompressedImage();
    const uint64_t bytes = vxGetLE(header + 15, 8);
    const uint64_t streamLength = vxGetLE(header + 23, 8);

    // The declared sizes must fit the file: the stream cannot be longer than
    // what follows the header, and deflate expands at most about 1032:1.
    struct stat st {};
    // A file shorter than the header is refused here, which keeps the unsigned subtraction below
    // from wrapping.
    if (::fstat(::fileno(f), &st) != 0 || st.st_size < static_cast<off_t>(kHeaderSize))
        return VxCompressedImage();
    const uint64_t remaining = static_cast<uint64_t>(st.st_size) - kHeaderSize;
    constexpr uint64_t kMaxRatio = 1032;
    // These tests come before the allocation, so a tiny file cannot demand a huge buffer. The
    // division rounds down and cannot overflow: a 100-byte stream may declare up to 104231 bytes,
    // while 104232 / 1032 = 101 is refused.
    if (bytes == 0 || streamLength == 0 || streamLength > remaining
        || bytes / kMaxRatio > streamLength || bytes > std::numeric_limits<std::size_t>::max())
        return VxCompressedImage();

    VxCompressedImage image;
    try {
        // Makes the buffer without filling it; the image is returned only if inflation then covers
        // each byte.
        image.reset(width, height, static_cast<unsigned long>(bytes), nullptr, space,
                    static_cast<VxCompressedImage::CompressionType>(compression));
    } catch (const std::bad_alloc&) {
        // A size that passed the checks may still exceed the available memory, which is reported
        // like any unreadable file.
        return VxCompressedImage();
    }

    KWInflater inflater;
    if (!inflater.isValid())
        return VxCompressedImage();
    std::vector<unsigned char> in(kChunk);
    uint64_t consumed = 0;
    uint64_t produced = 0;
    bool failed = false;
    while (produced < bytes && !failed) {
        // Refills only once the inflater has used up its input, since the buffer is overwritten by
        // the next read.
        if (inflater.inputLeft() == 0) {
            if (consumed >= streamLength)
                break;
            // Capped by the declared stream length, so bytes that follow the stream in the file
            // are never fed to the inflater.
            const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(streamLength - consumed, kChunk));
            const std::size_t got = std::fread(in.data(), 1, want, f);
            if (got == 0)
                break;
            consumed += got;
            inflater.setInput(in.data(), got);
        }
        // Limits the output to what is left of the image buffer, so a stream that would expand
        // further cannot write past its end.
        const std::size_t room = static_cast<std::size_t>(std::min<uint64_t>(bytes - produced, kChunk));
        std::size_t made = 0;
        const KWInflater::Status status = inflater.inflate(image.data.get() + produced, room, made);
        produced += made;
        if (status == KWInflater::Status::ended)
            break;
        if (status == KWInflater::Status::failed)
            failed = true;
    }
    // The breaks above do not tell success from a short stream; the comparison with the declared
    // size does.
    if (failed || produced != bytes)
        return VxCompressedImage();
    return image;
}
