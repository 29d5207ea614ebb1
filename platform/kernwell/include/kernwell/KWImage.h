#pragma once

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KernwellExport.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>

class KWBitmap;
struct KWImageAttributes;

/// An image: a bitmap in memory or a GL texture, in a colour space.
///
/// Images are held by std::shared_ptr.
class KW_EXPORT KWImage : public std::enable_shared_from_this<KWImage> {
public:
    virtual ~KWImage();
    KWImage(const KWImage&) = delete;
    KWImage& operator=(const KWImage&) = delete;

    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    virtual KWImageAttributes getAttributes() const = 0;
    /// The size of the image's pixel data in bytes.
    virtual std::size_t getSize() const = 0;
    virtual bool isPremultiplied() const = 0;
    /// Tags the pixels with another colour space; they are not converted.
    virtual void setColorSpace(const KWColorSpaceHandle& space);
    /// Writes a one-line description of the image, for debugging.
    virtual void dumpImage(std::ostream& out) const = 0;
    /// The image as a bitmap in memory, or null when it cannot be had.
    virtual std::shared_ptr<KWBitmap> toBitmap() = 0;

    const KWColorSpaceHandle& getColorSpace() const { return _colorSpace; }

    /// What frees memory before a large image allocation: asked to make
    /// bytes allocatable, answers whether it tried. Process-wide; null (the
    /// default) means nothing is freed.
    using GuaranteeMemoryCallback = bool (*)(std::uint64_t bytes);
    static void setGuaranteeMemoryCallback(GuaranteeMemoryCallback callback);
    static GuaranteeMemoryCallback getGuaranteeMemoryCallback();
    /// Calls the installed callback with bytes; true without one.
    static bool guaranteeMemory(std::uint64_t bytes);

protected:
    explicit KWImage(const KWColorSpaceHandle& space);

private:
    KWColorSpaceHandle _colorSpace;
};
