#pragma once

#include <Vantrix/VantrixExport.h>

#include <cstdint>

/// The preferred render settings: a plain value record, copied in and out of
/// the preference store and handed to the renderers.
///
/// Its flags word carries the on/off render options by bit index (see the
/// named getters); the other settings are separate fields. Every setter only
/// stores its value; nothing here acts on a renderer.
///
/// Bit depth is int-coded as bits per colour channel: 8, 16 or 32 (float).
/// A default-made record takes it from the environment variable
/// "PLEXA_BITDEPTH" when that holds one of those numbers, else 8.
class VX_EXPORT VxRenderingTechnology {
public:
    /// Flag bits used by the renderers.
    enum Flag : unsigned {
        kFlagCPU = 1,
        kFlagLogNimbrel = 3,
        kFlagConcatenation = 4,
        kFlagLogVantrix = 7,
        kFlagMultiblend = 13,
        kFlagHalfHeightFields = 16,
        kFlagForceARB = 17,
        kFlagDisablePreviews = 18,
        kFlagLogNimbrelDot = 19,
        kFlagDisableFinalOPCache = 20,
    };

    static constexpr std::uint32_t kDefaultFlags = 0x2010; // concatenation and multiblend
    static constexpr int kDefaultBitDepth = 8;
    static constexpr const char* kBitDepthEnvironmentVariable = "PLEXA_BITDEPTH";

    VxRenderingTechnology();

    // ---- flags word ----
    std::uint32_t getFlags() const { return _flags; }
    /// False for an index outside the word (32 and above).
    bool getFlagAtIndex(unsigned index) const;
    /// Ignored for an index outside the word.
    void setFlagAtIndex(unsigned index, bool on);

    bool getIsCPU() const { return getFlagAtIndex(kFlagCPU); }
    /// Marks rendering as running on the processor (true) or on the graphics
    /// processor (false).
    void setIsCPU(bool on) { setFlagAtIndex(kFlagCPU, on); }
    bool getLogNimbrel() const { return getFlagAtIndex(kFlagLogNimbrel); }
    bool getDoConcatenation() const { return getFlagAtIndex(kFlagConcatenation); }
    bool getLogVantrix() const { return getFlagAtIndex(kFlagLogVantrix); }
    bool getUseMultiblend() const { return getFlagAtIndex(kFlagMultiblend); }
    bool getUseHalfHeightFields() const { return getFlagAtIndex(kFlagHalfHeightFields); }
    bool getForceARB() const { return getFlagAtIndex(kFlagForceARB); }
    bool getDisablePreviews() const { return getFlagAtIndex(kFlagDisablePreviews); }
    bool getLogNimbrelDot() const { return getFlagAtIndex(kFlagLogNimbrelDot); }
    bool getDisableFinalOPCache() const { return getFlagAtIndex(kFlagDisableFinalOPCache); }

    // ---- other settings ----
    /// The stored count, or the machine's core count when 0 is stored.
    int getNumberOfCoresToUse() const;
    /// Stores 0 ("all cores") when `cores` equals the machine's core count.
    void setNumberOfCoresToUse(int cores);
    /// The machine's core count (at least 1).
    static int machineCoreCount();

    int getNimbrelPageSize() const { return _nimbrelPageSize; }
    void setNimbrelPageSize(int size) { _nimbrelPageSize = size; }
    int getBitDepth() const { return _bitDepth; }
    void setBitDepth(int bitDepth) { _bitDepth = bitDepth; }
    bool getDefocusIntersections() const { return _defocusIntersections; }
    void setDefocusIntersections(bool on) { _defocusIntersections = on; }
    bool getVSync() const { return _vSync; }
    void setVSync(bool on) { _vSync = on; }
    int getBitmapMemoryRatio() const { return _bitmapMemoryRatio; }
    void setBitmapMemoryRatio(int ratio) { _bitmapMemoryRatio = ratio; }
    bool getDisableAdaptiveProxyScrub() const { return _disableAdaptiveProxyScrub; }
    void setDisableAdaptiveProxyScrub(bool disable) { _disableAdaptiveProxyScrub = disable; }
    int getProxyResFPSThreshold() const { return _proxyResFPSThreshold; }
    void setProxyResFPSThreshold(int fps) { _proxyResFPSThreshold = fps; }
    bool getRasterizeEdges() const { return _rasterizeEdges; }
    void setRasterizeEdges(bool on) { _rasterizeEdges = on; }
    bool getDebugShaders() const { return _debugShaders; }
    void setDebugShaders(bool on) { _debugShaders = on; }
    bool getPrintShaders() const { return _printShaders; }
    void setPrintShaders(bool on) { _printShaders = on; }
    int get3DTextAAKernelType() const { return _textAAKernelType; }
    void set3DTextAAKernelType(int type) { _textAAKernelType = type; }
    int get3DTextAASupersamples() const { return _textAASupersamples; }
    void set3DTextAASupersamples(int samples) { _textAASupersamples = samples; }

    /// The OpenGL virtual screen rendering uses (0 on the processor).
    int getVirtualScreen() const { return _virtualScreen; }
    void setVirtualScreen(int screen) { _virtualScreen = screen; }

    bool operator==(const VxRenderingTechnology& other) const = default;

private:
    std::uint32_t _flags = kDefaultFlags;
    int _numberOfCores = 0; // 0: every core of the machine
    int _nimbrelPageSize = 256;
    int _bitDepth = kDefaultBitDepth;
    int _bitmapMemoryRatio = 50;
    int _proxyResFPSThreshold = 15;
    int _textAAKernelType = 0;
    int _textAASupersamples = 4;
    int _virtualScreen = 0;
    bool _defocusIntersections = false;
    bool _vSync = true;
    bool _disableAdaptiveProxyScrub = false;
    bool _rasterizeEdges = true;
    bool _debugShaders = false;
    bool _printShaders = false;
};
