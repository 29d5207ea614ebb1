#pragma once

#include <nimbrel/core/NBNode.h>

/// A colour description by code: primaries (0 Rec. 709 / sRGB, 3 Display
/// P3, 9 Rec. 2020, all D65), transfer function (1 linear, 8 the sRGB curve, 2 a pure
/// 2.2 power) and matrix coefficients (0 RGB).
struct NBColorGamma {
    int primaries = 0;
    int transfer = 1;
    int matrix = 0;
};

/// Input 0 converted between colour descriptions and premultiply states:
/// unpremultiply (when the source is premultiplied), decode the source's
/// transfer, convert primaries, encode the destination's transfer,
/// premultiply (when the destination is). Without a conversion set it only
/// changes the premultiply state. `SetOutputPixelFormat` asks for the
/// node's result to be kept in that format.
class NB_EXPORT NBColorConform : public NBNode {
public:
    NBColorConform();
    void SetPremultiplyState(bool sourcePremultiplied, bool destinationPremultiplied);
    void SetOutputPixelFormat(int format, int yCbCrMode = 0);
    /// False (and nothing changed) for a code this library does not know.
    bool SetConversion(const NBColorGamma& from, const NBColorGamma& to);
    /// Conversion between colour-space objects is left to the caller's
    /// colour layer; kept for the tone-quality mode only.
    void SetToneQuality(int mode) { _toneQuality = mode; }

    bool HasConversion() const { return _hasConversion; }
    NBColorGamma GetFrom() const { return _from; }
    NBColorGamma GetTo() const { return _to; }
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
    bool _hasConversion = false;
    NBColorGamma _from;
    NBColorGamma _to;
    int _outputFormat = 0;
    int _yCbCrMode = 0;
    int _toneQuality = 0;
};
