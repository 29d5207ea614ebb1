#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWBitDepth.h>

#include <cstdint>

class KWHashWriteStream;

/// The render settings: a plain value record, copied in and out of the
/// preference store and into every render's parameters.
///
/// The flag word carries the on/off render options by bit number (see the
/// named accessors); the other settings are separate fields. Setters only
/// store their value; nothing here acts on a renderer.
///
/// The bit depth is a `KWBitDepth::Type`: 0 (8 bits per channel), 2 (16) or
/// 3 (32). A new record takes it from the environment variable
/// "PLEXA_BITDEPTH" when that is set (8, 16 or 32), else 2.
class VX_EXPORT VxRenderingTechnology {
public:
    /// Bit numbers of the flag word.
    enum Flag : unsigned {
        kFlagCPU = 1,
        kFlagLogNimbrel = 3,
        kFlagConcatenation = 4,
        kFlagLogVantrix = 7,
        kFlagMultiblend = 13,
        kFlagShowDepth = 15,
        kFlagHalfHeightFields = 16,
        kFlagForceARB = 17,
        kFlagDisablePreviews = 18,
        kFlagLogNimbrelDot = 19,
        kFlagDisableFinalOPCache = 20,
        kFlagLogExtendaRenderTime = 21,
    };

    static constexpr std::uint32_t kDefaultFlags = 0x2010; // concatenation and multi-blend
    static constexpr KWBitDepth::Type kDefaultBitDepth = KWBitDepth::k16Bit;
    static constexpr const char* kBitDepthEnvironmentVariable = "PLEXA_BITDEPTH";

    VxRenderingTechnology();

    // ---- flag word ----
    std::uint32_t getFlags() const { return flags; }
    void setFlags(std::uint32_t value) { flags = value; }
    /// False for a bit number outside the word (32 and above). Inline: the
    /// renderer asks for its switches on every pull.
    bool getFlagAtIndex(unsigned index) const { return index < 32 && ((flags >> index) & 1u) != 0; }
    /// Ignored for a bit number outside the word.
    void setFlagAtIndex(unsigned index, bool on);

    bool getIsCPU() const { return getFlagAtIndex(kFlagCPU); }
    /// Renders on the processor (true) or on the graphics processor (false).
    void setIsCPU(bool on) { setFlagAtIndex(kFlagCPU, on); }
    void useCPU(bool on) { setIsCPU(on); }
    bool getLogNimbrel() const { return getFlagAtIndex(kFlagLogNimbrel); }
    void setLogNimbrel(bool on) { setFlagAtIndex(kFlagLogNimbrel, on); }
    bool getDoConcatenation() const { return getFlagAtIndex(kFlagConcatenation); }
    void setDoConcatenation(bool on) { setFlagAtIndex(kFlagConcatenation, on); }
    bool getLogVantrix() const { return getFlagAtIndex(kFlagLogVantrix); }
    void setLogVantrix(bool on) { setFlagAtIndex(kFlagLogVantrix, on); }
    bool getUseMultiblend() const { return getFlagAtIndex(kFlagMultiblend); }
    void setUseMultiblend(bool on) { setFlagAtIndex(kFlagMultiblend, on); }
    bool getShowDepth() const { return getFlagAtIndex(kFlagShowDepth); }
    void setShowDepth(bool on) { setFlagAtIndex(kFlagShowDepth, on); }
    bool getUseHalfHeightFields() const { return getFlagAtIndex(kFlagHalfHeightFields); }
    void setUseHalfHeightFields(bool on) { setFlagAtIndex(kFlagHalfHeightFields, on); }
    bool getForceARB() const { return getFlagAtIndex(kFlagForceARB); }
    void setForceARB(bool on) { setFlagAtIndex(kFlagForceARB, on); }
    bool getDisablePreviews() const { return getFlagAtIndex(kFlagDisablePreviews); }
    void setDisablePreviews(bool on) { setFlagAtIndex(kFlagDisablePreviews, on); }
    bool getLogNimbrelDot() const { return getFlagAtIndex(kFlagLogNimbrelDot); }
    void setLogNimbrelDot(bool on) { setFlagAtIndex(kFlagLogNimbrelDot, on); }
    bool getDisableFinalOPCache() const { return getFlagAtIndex(kFlagDisableFinalOPCache); }
    void setDisableFinalOPCache(bool on) { setFlagAtIndex(kFlagDisableFinalOPCache, on); }
    bool getLogExtendaRenderTimeEnabled() const { return getFlagAtIndex(kFlagLogExtendaRenderTime); }
    void setLogExtendaRenderTimeEnabled(bool on) { setFlagAtIndex(kFlagLogExtendaRenderTime, on); }

    // ---- cores ----
    /// The stored count; 0 means the engine's worker count
    /// (KWInfo::getWorkerCount: the processors the process may use, or
    /// PLEXA_THREADS).
    int getNumberOfCores() const { return numberOfCores; }
    void setNumberOfCores(int cores) { numberOfCores = cores; }
    /// The stored count, or the engine's worker count when 0 is stored.
    int getNumberOfCoresToUse() const;
    /// Stores 0 ("all cores") when `cores` equals the engine's worker
    /// count, else `cores`.
    void setNumberOfCoresToUse(int cores);

    // ---- other settings ----
    /// The image-graph page size; 0 leaves the library's default.
    int getNimbrelPageSize() const { return nimbrelPageSize; }
    void setNimbrelPageSize(int size) { nimbrelPageSize = size; }
    KWBitDepth::Type getBitDepth() const { return bitDepth; }
    void setBitDepth(KWBitDepth::Type depth) { bitDepth = depth; }
    /// Bits per channel of the bit depth (8, 16 or 32).
    int getBitsPerChannel() const { return KWBitDepth::getBitsPerChannel(bitDepth); }
    bool getDefocusIntersections() const { return defocusIntersections; }
    void setDefocusIntersections(bool on) { defocusIntersections = on; }
    /// The OpenGL virtual screen rendering uses.
    int getVirtualScreen() const { return virtualScreen; }
    void setVirtualScreen(int screen) { virtualScreen = screen; }
    bool getVSync() const { return vSync; }
    void setVSync(bool on) { vSync = on; }
    bool getDisableAdaptiveProxyScrub() const { return disableAdaptiveProxyScrub; }
    void setDisableAdaptiveProxyScrub(bool disable) { disableAdaptiveProxyScrub = disable; }
    bool getDisableProxyScrub() const { return disableProxyScrub; }
    void setDisableProxyScrub(bool disable) { disableProxyScrub = disable; }
    bool getRasterizeEdges() const { return rasterizeEdges; }
    void setRasterizeEdges(bool on) { rasterizeEdges = on; }
    int getProxyResFPSThreshold() const { return proxyResFPSThreshold; }
    void setProxyResFPSThreshold(int fps) { proxyResFPSThreshold = fps; }
    int getBitmapMemoryRatio() const { return bitmapMemoryRatio; }
    void setBitmapMemoryRatio(int ratio) { bitmapMemoryRatio = ratio; }
    bool getSharpText() const { return sharpText; }
    void setSharpText(bool on) { sharpText = on; }
    bool getDebugShaders() const { return debugShaders; }
    void setDebugShaders(bool on) { debugShaders = on; }
    bool getPrintShaders() const { return printShaders; }
    void setPrintShaders(bool on) { printShaders = on; }
    int get3DTextAAKernelType() const { return textAAKernelType; }
    void set3DTextAAKernelType(int type) { textAAKernelType = type; }
    int get3DTextAASupersamples() const { return textAASupersamples; }
    void set3DTextAASupersamples(int samples) { textAASupersamples = samples; }

    /// Writes the flag word (32 bits) and nothing else: the other settings do
    /// not change what a render produces.
    void calcHash(KWHashWriteStream& stream) const;

    bool operator==(const VxRenderingTechnology& other) const = default;

private:
    std::uint32_t flags = kDefaultFlags;
    std::int32_t numberOfCores = 0;
    std::int32_t nimbrelPageSize = 0;
    KWBitDepth::Type bitDepth = kDefaultBitDepth;
    bool defocusIntersections = false;
    std::int32_t virtualScreen = 0;
    bool vSync = true;
    bool disableAdaptiveProxyScrub = false;
    bool disableProxyScrub = false;
    bool rasterizeEdges = true;
    std::int32_t proxyResFPSThreshold = 20;
    std::int32_t bitmapMemoryRatio = 20;
    bool sharpText = true;
    bool debugShaders = false;
    bool printShaders = false;
    std::int32_t textAAKernelType = 2;
    std::int32_t textAASupersamples = 6;
};
