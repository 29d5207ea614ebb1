/*
 * Answers a plug-in's colour questions from one choice of gamut, made in getColorGamutForPlugIn.
 * The matrix calls reach it through gamutAt, fetch a 3 × 3 float matrix for that gamut and widen
 * it to the plug-in's 4 × 4 type; colorPrimaries asks it directly.
 */
#include <Talvex/Effects/FxFilter/QVExtendaColorGamutHandler.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>

#include <kernwell/KWColorLuminance.h>
#include <kernwell/KWRenderModel.h>

KWWorkingGamutValue QVExtendaColorGamutHandler::getColorGamutForPlugIn(const QVExtendaSharedBase* plugin,
                                                                         const CMTime&)
{
    const QVScene* scene = plugin ? plugin->getParameterHandler().scene() : nullptr;
    if (!scene || scene->getRenderModel().getType() == 1)
        return kKWWorkingGamutLinearRec709;
    return scene->getWorkingGamut();
}

KWWorkingGamutValue QVExtendaColorGamutHandler::gamutAt(FxTime time) const
{
    // Converting the time needs the plug-in's parameter handler; without a plug-in, zero stands in
    // and the gamut falls back to linear Rec. 709.
    const CMTime t = _sharedBase ? _sharedBase->getParameterHandler().fxTimeToMediaTime(time) : kCMTimeZero;
    return getColorGamutForPlugIn(_sharedBase, t);
}

FxMatrix44 QVExtendaColorGamutHandler::kwFloat33MatrixToFxMatrix44(const float* m)
{
    FxMatrix44 result;
    // The source holds nine floats row by row: m[5] lands in row 1, column 2, since 3 × 1 + 2 = 5.
    // Each pass also clears its index in the last column and last row, leaving only the corner for
    // after the loop.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            result.m[r][c] = m[3 * r + c];
        result.m[r][3] = 0.0;
        result.m[3][r] = 0.0;
    }
    result.m[3][3] = 1.0;
    return result;
}

FxMatrix44 QVExtendaColorGamutHandler::colorMatrixFromDesiredRGBToYCbCrAtTime(FxTime time)
{
    float m[9];
    KWGetWorkingColorSpaceRGBToYCbCrMatrix(gamutAt(time), m);
    return kwFloat33MatrixToFxMatrix44(m);
}

FxMatrix44 QVExtendaColorGamutHandler::colorMatrixFromYCbCrToDesiredRGBAtTime(FxTime time)
{
    float m[9];
    KWGetWorkingColorSpaceYCbCrToRGBMatrix(gamutAt(time), m);
    return kwFloat33MatrixToFxMatrix44(m);
}

std::uint32_t QVExtendaColorGamutHandler::colorPrimaries()
{
    return getColorGamutForPlugIn(_sharedBase, kCMTimeZero) != 0 ? 1 : 0;
}
