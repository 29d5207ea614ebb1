#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>

#include <Vantrix/VxAgent.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector4.h>
#include <runtime/Log.h>

#include <algorithm>

int QVExtenda_DepthFromFxDepth(unsigned long depth)
{
    switch (depth) {
    case kQVExtendaFxDepth_UINT8: return 8;
    case kQVExtendaFxDepth_FLOAT16: return 16;
    case kQVExtendaFxDepth_FLOAT32: return 32;
    default: break;
    }
    rt::Log::writef(rt::LogLevel::Error, "Extenda requested invalid image depth: %lu", depth);
    switch (depth) {
    case 32: rt::Log::error("Requested 32, did you intend to request kFxDepth_FLOAT32?"); return 32;
    case 16: rt::Log::error("Requested 16, did you intend to request kFxDepth_FLOAT16?"); return 16;
    case 8: rt::Log::error("Requested 8, did you intend to request kFxDepth_UINT8?"); return 8;
    default: return 32;
    }
}

unsigned long QVExtenda_FxDepthFromDepth(int bitsPerChannel)
{
    if (bitsPerChannel == 32)
        return kQVExtendaFxDepth_FLOAT32;
    if (bitsPerChannel == 16)
        return kQVExtendaFxDepth_FLOAT16;
    return kQVExtendaFxDepth_UINT8;
}

int QVExtenda_PixelFormatFromFxDepth(unsigned long depth) { return depth == kQVExtendaFxDepth_UINT8 ? 2 : 0; }

int QVExtenda_ChannelOrderFromFxDepth(unsigned long depth)
{
    if (depth == kQVExtendaFxDepth_FLOAT32)
        return KWPixelFormat::kRGBAFloat;
    if (depth == kQVExtendaFxDepth_FLOAT16)
        return KWPixelFormat::kRGBAHalf;
    return KWPixelFormat::kARGB8;
}

namespace QVExtendaRenderUtilitiesDetail {

KWMatrix44Tmpl<double> pixelTransformOf(const VxAgent& agent)
{
    return agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>();
}

} // namespace QVExtendaRenderUtilitiesDetail


bool QVExtenda_GetScale(const VxAgent& agent, KWVector3<double>* scale)
{
    double cx = 0.0, cy = 0.0;
    if (agent.haveROI()) {
        const KWRect<int>& roi = agent.getROI();
        cx = double(roi.x + roi.width / 2);
        cy = double(roi.y + roi.height / 2);
    }
    KWMatrix44Tmpl<double> inverse;
    try {
        inverse = agent.getInversePixelTransform();
    } catch (const KWException&) {
        return false;
    }
    const KWVector4<double> mapped = inverse.transform(KWVector4<double>(cx, cy, 0.0, 1.0));
    if (mapped.w > -1e-7 && mapped.w < 1e-7)
        return false;
    const KWVector3<double> point(mapped.x / mapped.w, mapped.y / mapped.w, mapped.z / mapped.w);
    const KWVector3<double> s = getScale(QVExtendaRenderUtilitiesDetail::pixelTransformOf(agent), point);
    if (scale)
        *scale = s;
    return true;
}

bool QVExtenda_GetScale(const VxAgent& agent, double* x, double* y)
{
    KWVector3<double> s;
    if (!QVExtenda_GetScale(agent, &s))
        return false;
    if (x)
        *x = s.x;
    if (y)
        *y = s.y;
    return true;
}

KWVector3<double> QVExtenda_GetScale(const VxAgent& agent)
{
    KWVector3<double> s(0.0, 0.0, 0.0);
    if (!QVExtenda_GetScale(agent, &s))
        return KWVector3<double>(0.0, 0.0, 0.0);
    return s;
}

bool QVExtenda_setPixelTransformToRestrictInputSize(VxAgent& agent, const KWRect<double>& size, bool useScale,
                                                    double* scale)
{
    if (scale)
        *scale = 1.0;
    double width = size.width;
    double height = size.height;
    if (width == 0.0 || height == 0.0)
        return false;
    if (useScale) {
        double sx = 1.0, sy = 1.0;
        if (QVExtenda_GetScale(agent, &sx, &sy)) {
            width *= sx;
            height *= sy;
        }
    }
    const double excessX = width > kQVExtendaMaxInputSize ? width - kQVExtendaMaxInputSize : 0.0;
    const double excessY = height > kQVExtendaMaxInputSize ? height - kQVExtendaMaxInputSize : 0.0;
    if (excessX == 0.0 && excessY == 0.0)
        return false;
    const double factor = kQVExtendaMaxInputSize / (excessY > excessX ? height : width);
    KWMatrix44Tmpl<double> m = QVExtendaRenderUtilitiesDetail::pixelTransformOf(agent);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m(r, c) *= factor;
    agent.setPixelTransform(m);
    if (scale)
        *scale = factor;
    return true;
}
