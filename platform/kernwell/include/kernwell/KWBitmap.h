#pragma once

#include <kernwell/KWImage.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KernwellExport.h>

#include <cstddef>
#include <memory>

/// An image in memory: rows of pixels in one channel order.
///
/// The pixels live in a storage object that the bitmap owns and deletes (once)
/// when it is destroyed. Rows are getBytesPerRow() apart, top row first.
class KW_EXPORT KWBitmap : public KWImage {
public:
    /// Owner of a bitmap's pixel memory. Subclasses adopt memory from
    /// elsewhere (a decoder's buffer, a mapped file) and free it in their
    /// destructor.
    class KW_EXPORT Storage {
    public:
        virtual ~Storage();
        virtual void* getData() = 0;
        /// Bytes available from getData().
        virtual std::size_t getSize() const = 0;
    };

    /// Largest pixel buffer a bitmap may have (2 GiB).
    static constexpr std::size_t kMaxVMAllocSize = std::size_t(1) << 31;

    /// A bitmap with its own zero-filled memory and tightly packed rows.
    /// @throws KWIllegalArgumentException for a negative size or an invalid
    ///         channel order; KWOutOfMemoryException when the pixels would
    ///         exceed kMaxVMAllocSize.
    KWBitmap(int width, int height, KWPixelFormat::ChannelOrder order, const KWColorSpaceHandle& space,
        bool premultiplied = true);
    /// A bitmap over the given storage, which it adopts (also when it throws).
    /// @throws KWIllegalArgumentException as above, or when the rows do not
    ///         fit bytesPerRow or the storage.
    KWBitmap(int width, int height, KWPixelFormat::ChannelOrder order, const KWColorSpaceHandle& space,
        std::unique_ptr<Storage> storage, std::size_t bytesPerRow, bool premultiplied = true);
    ~KWBitmap() override;

    int getWidth() const override;
    int getHeight() const override;
    KWImageAttributes getAttributes() const override;
    /// getBytesPerRow() × getHeight().
    std::size_t getSize() const override;
    bool isPremultiplied() const override;
    void setColorSpace(const KWColorSpaceHandle& space) override;
    void dumpImage(std::ostream& out) const override;
    /// This bitmap, when it is held by a std::shared_ptr; else null.
    std::shared_ptr<KWBitmap> toBitmap() override;

    /// Turns the rows upside down in place.
    void flip();
    /// Multiplies the colour channels by alpha in place and marks the bitmap
    /// premultiplied; nothing when it already is or has no alpha.
    void premultiply();
    KWPixelFormat::ChannelOrder getChannelOrder() const { return _format.getChannelOrder(); }
    KWPixelFormat getPixelFormat() const { return _format; }
    std::size_t getBytesPerRow() const { return _bytesPerRow; }
    void* getData() { return _data; }
    const void* getData() const { return _data; }
    /// The first byte of row y (0 = top); no bounds check.
    unsigned char* getRowAddress(int y) { return _data + static_cast<std::size_t>(y) * _bytesPerRow; }
    const unsigned char* getRowAddress(int y) const { return _data + static_cast<std::size_t>(y) * _bytesPerRow; }
    Storage* getStorage() { return _storage; }

private:
    Storage* _storage = nullptr;
    unsigned char* _data = nullptr;
    int _width;
    int _height;
    std::size_t _bytesPerRow = 0;
    KWPixelFormat _format;
    bool _premultiplied;
};

/// The bytes a bitmap of the size and channel order holds: rows of width
/// pixels, each row padded to a multiple of `rowAlignment` bytes (1: rows
/// as tight as the bitmaps this library makes).
/// @throws KWIllegalArgumentException for a negative size, an unknown
///         channel order or an alignment below 1.
KW_EXPORT std::size_t KWGetBitmapSize(int width, int height, KWPixelFormat::ChannelOrder order, int rowAlignment = 1);

/// A new bitmap with its own zero-filled memory.
/// @throws as the KWBitmap constructor.
KW_EXPORT std::shared_ptr<KWBitmap> KWCreateBitmap(int width, int height, KWPixelFormat::ChannelOrder order,
                                                   const KWColorSpaceHandle& space, bool premultiplied = false);
/// Fills `destination` (of the same size) from `source`, converting channel
/// order, depth, premultiplication and colour space: grey sources fill all
/// three colours, grey destinations take the Rec. 709 luminance, and colours
/// are converted between the two bitmaps' spaces where the colour-space
/// cache knows the pair (otherwise copied as they are).
/// @throws KWIllegalArgumentException when the sizes differ.
KW_EXPORT void copyWithColorSpaceConversion(const KWBitmap& source, KWBitmap& destination);
/// Premultiplied colours never above their alpha: every colour component
/// of an 8-bit RGBA or ARGB bitmap is lowered to its pixel's alpha (other
/// layouts are left alone).
KW_EXPORT void clampToAlpha(KWBitmap& bitmap);
/// The display gamma a colour space's tone curve comes closest to, read from
/// its ICC profile (the neutral axis of an RGB space): the exponent of a pure
/// power curve, 1 for linear curves, about 2.2 for sRGB; 2.2 for a null
/// handle or a curve that tells nothing. (Defined with the display profiles,
/// kernwell/KWColorProfile.h.)
KW_EXPORT double KWEstimateGamma(const KWColorSpaceHandle& space);
