/*
 * Turns a view mode number into extra image nodes placed after the input node. Each handled mode
 * wires the input into a new node or a short chain and returns the last node. The two check modes
 * share one helper, which feeds a flagging node and the untouched picture into a stripe node.
 */
#include <Talvex/Application/addNimbrelViewMode.h>

#include <Talvex/RenderEngine/Host/NViewAlpha.h>
#include <Talvex/RenderEngine/Nodes/NbcOutOfGamutCheck.h>
#include <Talvex/RenderEngine/Nodes/NbcOverexposureCheck.h>
#include <Talvex/RenderEngine/Nodes/NbcStraight.h>
#include <Talvex/RenderEngine/Nodes/NbcZebraStripe.h>

#include <Vantrix/VxNimbrel.h>

#include <kernwell/KWColorLuminance.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWVector3.h>

#include <nimbrel/nodes/NBColorMatrix.h>

namespace {

void setWeights(NBNode& node, int index, const KWVector3<double>& w)
{
    node.SetParameter(index, static_cast<float>(w.x), static_cast<float>(w.y), static_cast<float>(w.z), 0.0f);
}

/// Stripes of `stripe` over `picture` where `check` flags a pixel; the grey
/// picture is weighted by `luma`.
NBRef<NBNode> zebra(const NBRef<NBNode>& check, const NBRef<NBNode>& picture, const KWVector3<double>& luma,
                    float r, float g, float b)
{
    // Input 0 takes the flags and input 1 the picture they are drawn over, so swapping the two
    // would stripe the wrong image. Parameter 0 holds the grey weights and parameter 1 the opaque
    // stripe colour.
    NBRef<NBNode> node(new NbcZebraStripe());
    setWeights(*node, 0, luma);
    node->SetInput(1, picture);
    node->SetInput(0, check);
    node->SetParameter(1, r, g, b, 1.0f);
    return node;
}

} // namespace

NBRef<NBNode> addNimbrelViewMode(const NBRef<NBNode>& input, int viewMode, KWColorGamutValue viewGamut,
                                 const KWColorSpaceHandle& workingColorSpace)
{
    // Modes without a case leave this as it is, so the caller gets the same node back and no node
    // is added.
    NBRef<NBNode> result = input;
    switch (viewMode) {
    case kQVViewModeStraight: {
        result = NBRef<NBNode>(new NbcStraight());
        result->SetInput(0, input);
        break;
    }
    case kQVViewModeRed:
    case kQVViewModeGreen:
    case kQVViewModeBlue: {
        // The chosen channel as grey, alpha kept: on the premultiplied
        // picture this is the premultiplied form of the channel's straight
        // value shown as grey at the pixel's own alpha.
        result = NBRef<NBNode>(new NBColorMatrix());
        // The mode numbers of red, green and blue are consecutive, which this subtraction relies
        // on: green is 5 - 4 = 1, so column 1 becomes (1, 1, 1, 0) and columns 0 and 2 become
        // zero. Green then lands in all three colour outputs.
        const int channel = viewMode - kQVViewModeRed;
        for (int column = 0; column < 3; ++column) {
            const float v = column == channel ? 1.0f : 0.0f;
            result->SetParameter(column, v, v, v, 0.0f);
        }
        result->SetParameter(3, 0.0f, 0.0f, 0.0f, 1.0f);
        result->SetInput(0, input);
        break;
    }
    case kQVViewModeAlpha:
    case kQVViewModeAlphaInverted: {
        result = NBRef<NBNode>(new NViewAlpha());
        result->SetParameter(0, viewMode == kQVViewModeAlphaInverted ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f);
        result->SetInput(0, input);
        break;
    }
    case kQVViewModeOverexposure: {
        const KWVector3<double> luma = KWGetWorkingColorSpaceLuminanceCoefficients(KWGetWorkingGamut(viewGamut));
        NBRef<NBNode> check(new NbcOverexposureCheck());
        check->SetInput(0, input);
        setWeights(*check, 0, luma);
        result = zebra(check, input, luma, 1.0f, 0.0f, 0.0f);
        break;
    }
    case kQVViewModeOutOfGamut: {
        // Only the check sees the picture converted to the view gamut; the stripes go over the
        // unconverted input.
        NBRef<NBNode> conformed =
            VxNimbrel::createColorConformNode(input, workingColorSpace, true, KWGetGamutColorSpace(viewGamut), true);
        NBRef<NBNode> check(new NbcOutOfGamutCheck());
        check->SetInput(0, conformed);
        setWeights(*check, 0, KWGetGamutColorSpaceLuminanceCoefficients(viewGamut));
        result = zebra(check, input, KWGetWorkingColorSpaceLuminanceCoefficients(KWGetWorkingGamut(viewGamut)), 0.0f,
                       0.0f, 1.0f);
        break;
    }
    default:
        break;
    }
    return result;
}
