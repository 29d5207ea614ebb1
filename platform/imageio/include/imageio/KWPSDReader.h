#pragma once

#include <imageio/ImageIOExport.h>
#include <imageio/KWImageHeader.h>
#include <imageio/KWImageLimits.h>

#include <kernwell/KWBitmap.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// A bounded reader of layered stills in the PSD format.
///
/// Layers are numbered 1 to n from the bottom up, as the file stores them;
/// 0 is the merged picture. A group appears as two layers: the file's unnamed
/// section divider below the group's members opens it (kGroupStart), the
/// named folder layer above them closes and names it (kGroupEnd).
///
/// RGB and grey files of 8 and 16 bits, raw or PackBits, give their layers;
/// any other mode or depth that has a merged picture in RGB or grey gives only
/// that. Every length in the file is checked against what holds it and
/// against the limits (sides, pixels, layer count) before it is used.
class IO_EXPORT KWPSDReader {
public:
    enum Flags : std::uint32_t {
        kHidden = 1u << 0,
        kGroupStart = 1u << 2,
        kGroupEnd = 1u << 3,
    };

    /// One layer's record: its rectangle in the canvas (y downwards), flags,
    /// opacity (0 to 1), blend mode (the four-character key as a big-endian
    /// word, 'norm' = 0x6E6F726D) and name (UTF-8; the Unicode name when the
    /// file has one).
    struct Layer {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t flags = 0;
        double opacity = 1.0;
        std::uint32_t blendMode = 0;
        std::string name;
    };

    /// Largest side a PSD file may state.
    static constexpr std::uint32_t kMaxSide = 30000;
    /// Most layers read.
    static constexpr std::uint32_t kMaxLayers = 4096;

    static bool isPSD(const void* data, std::size_t size);

    /// Parses the file's structure (header, layer records, where each
    /// channel's pixels lie); pixels are decoded on request. The bytes must
    /// outlive the reader.
    /// @throws KWIOException for damaged data, KWOutOfMemoryException beyond
    ///         the limits, KWUnsupportedOperationException for a large-document
    ///         file or a mode without a readable merged picture.
    KWPSDReader(const void* data, std::size_t size, const KWImageLimits& limits = KWImageLimits());
    ~KWPSDReader();
    KWPSDReader(const KWPSDReader&) = delete;
    KWPSDReader& operator=(const KWPSDReader&) = delete;

    const KWImageHeader& getHeader() const { return _header; }
    /// Layers the file holds (0 when only the merged picture is read).
    std::uint32_t getLayerCount() const { return static_cast<std::uint32_t>(_layers.size()); }
    /// Layer 1 to getLayerCount(). @throws KWBadIndexException otherwise.
    const Layer& getLayer(std::uint32_t index) const;

    /// The merged picture: RGBA or grey + alpha, 8 or 16 bits, straight.
    std::shared_ptr<KWBitmap> decodeComposite() const;
    /// Layer `index`'s own pixels (its rectangle's size, straight alpha);
    /// 0 gives the merged picture. A layer without pixels (a group marker, an
    /// empty layer) gives a 1 x 1 transparent bitmap.
    /// @throws KWBadIndexException for an index beyond the layers.
    std::shared_ptr<KWBitmap> decodeLayer(std::uint32_t index) const;

    struct Channel {
        std::int16_t id = 0;
        std::size_t offset = 0;
        std::size_t length = 0;
    };

private:
    struct LayerData {
        Layer layer;
        std::int32_t top = 0, left = 0, bottom = 0, right = 0;
        std::vector<Channel> channels;
    };

    void parse();
    void parseLayerInfo(std::size_t at, std::size_t length, bool longLengths);

    const unsigned char* _data;
    std::size_t _size;
    KWImageLimits _limits;
    KWImageHeader _header;
    std::uint16_t _mode = 0;
    std::uint16_t _depth = 0;
    std::uint16_t _fileChannels = 0;
    std::size_t _imageDataAt = 0;
    std::vector<unsigned char> _iccProfile;
    std::vector<LayerData> _layerData;
    std::vector<Layer> _layers;
};
