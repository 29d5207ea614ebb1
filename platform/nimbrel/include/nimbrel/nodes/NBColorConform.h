#pragma once

#include <nimbrel/core/NBNode.h>

#include <kernwell/KWColorSpaceHandle.h>

#include <memory>

class KWColorConform;

/// A colour description by code, numbered as the base library's colour
/// codes: primaries (0 Rec. 709 / sRGB, 3 Rec. 2020, 12 Display P3, all
/// D65), transfer function (H.273: 1 BT.709, 4 a pure 2.2 power, 8 linear,
/// 13 sRGB) and matrix coefficients (0 RGB).
struct NBColorGamma {
    int primaries = 0;
    int transfer = 8;
    int matrix = 0;
};

/// Input 0 converted between colour descriptions and premultiply states:
/// unpremultiply (when the source is premultiplied), decode the source's
/// transfer, convert primaries, encode the destination's transfer,
/// premultiply (when the destination is). Without a conversion set it only
/// changes the premultiply state. Values outside 0..1 are kept (curves are
/// odd-symmetric below 0 and continue above 1). `SetOutputPixelFormat` asks for the
/// node's result to be kept in that format.
class NB_EXPORT NBColorConform : public NBNode {
public:
    NBColorConform();
    void SetPremultiplyState(bool sourcePremultiplied, bool destinationPremultiplied);
    void SetOutputPixelFormat(int format, int yCbCrMode = 0);
    /// False (and nothing changed) for a code this library does not know.
    bool SetConversion(const NBColorGamma& from, const NBColorGamma& to);
    /// The conversion between two colour spaces, read from their profiles.
    /// False (and nothing changed) when either handle is null or the spaces
    /// cannot be converted (logged once).
    bool SetConversion(const KWColorSpaceHandle& from, const KWColorSpaceHandle& to);
    void SetToneQuality(int mode) { _toneQuality = mode; }
    int GetToneQuality() const { return _toneQuality; }

    bool HasConversion() const { return static_cast<bool>(_conversion); }
    /// The codes of a conversion set by code.
    NBColorGamma GetFrom() const { return _from; }
    NBColorGamma GetTo() const { return _to; }
    /// The conversion set, or null.
    const std::shared_ptr<const KWColorConform>& GetConversion() const { return _conversion; }
    bool IsSourcePremultiplied() const { return _srcPremultiplied; }
    bool IsDestinationPremultiplied() const { return _dstPremultiplied; }
    int GetOutputPixelFormat() const { return _outputFormat; }

    /// One unpremultiplied colour through the conversion.
    static void Convert(const NBColorGamma& from, const NBColorGamma& to, float rgb[3]);

    int RenderTile(NBTile* tile) override;
    NBFormat IntermediateFormat(NBFormat format) override;
    const char* GetClassName() const override { return "NBColorConform"; }

private:
    bool _srcPremultiplied = true;
    bool _dstPremultiplied = true;
    std::shared_ptr<const KWColorConform> _conversion;
    NBColorGamma _from;
    NBColorGamma _to;
    int _outputFormat = 0;
    int _yCbCrMode = 0;
    int _toneQuality = 0;
};
