#pragma once

// A test image element that draws itself into the image graph: a grey ramp
// over its bounds (transparent black at the left edge to opaque white at the
// right), rendered straight at the pixel transform it is handed (scale and
// translation), in the working colour space of the parameters. It remembers
// what the parameters said during its last getNimbrelGraph. Test-only.

#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxNimbrel.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWString.h>
#include <kernwell/KWVector2.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBGradient.h>

#include <cmath>
#include <mutex>

namespace plexa::test {

class GradientImageNode : public QVImageElement {
public:
    /// What the parameters held while the node drew itself.
    struct Seen {
        int calls = 0;
        int width = 0;
        int height = 0;
        int imageType = 0;
        bool imageRequest = false;
        KWColorSpaceHandle workingSpace;
        float blendingGamma = 0.0f;
        bool hashesClear = false;
        double opacity = 0.0;
        KWMatrix44Tmpl<double> pixelTransform;
    };

    explicit GradientImageNode(const KWRect<double>& bounds = KWRect<double>(-100, -50, 200, 100))
        : QVImageElement(nullptr, KWString("gradient node"), 0), bounds(bounds)
    {
    }
    GradientImageNode(const GradientImageNode& other, std::uint32_t flags)
        : QVImageElement(other, flags), bounds(other.bounds), gridFit(other.gridFit)
    {
    }

    void getOriginalBounds(KWRect<double>& rect, const QVRenderState&) override { rect = bounds; }
    void getBounds(KWRect<double>* rect, const QVRenderState&) override { *rect = bounds; }
    KWVector2<double> gridFitOffset(const KWRect<double>& rect) override
    {
        if (!gridFit)
            return KWVector2<double>(0.0, 0.0);
        // The bounds' corner moved onto the whole pixel at or below it.
        return KWVector2<double>(std::floor(rect.x) - rect.x, std::floor(rect.y) - rect.y);
    }

    NBRef<NBNode> getNimbrelGraph(const QVRenderParams& params, NBRenderer*, KWColorSpaceHandle& colorSpace,
                                  KWMatrix44Tmpl<double>& pixelTransform) override
    {
        const double opacity = getOpacity(params.getTime());
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _seen.opacity = opacity;
            ++_seen.calls;
            _seen.width = params.getWidth();
            _seen.height = params.getHeight();
            _seen.imageType = params.getImageType();
            _seen.imageRequest = params.getImageRequest();
            _seen.workingSpace = params.getWorkingColorSpace();
            _seen.blendingGamma = params.getBlendingGamma();
            _seen.hashesClear = params.getCachedHashWithTime() == KWHash128() &&
                                params.getCachedHashWithoutTime() == KWHash128();
            _seen.pixelTransform = pixelTransform;
        }
        if (bounds.width <= 0 || bounds.height <= 0)
            return NBRef<NBNode>();
        // The ramp in the node's own pixels, (0, 0) at the bounds' corner.
        const int w = static_cast<int>(std::ceil(bounds.width)), h = static_cast<int>(std::ceil(bounds.height));
        NBRef<NBNode> ramp(new NBGradient(0));
        ramp->SetParameter(1, 0.0f, 0, 0, 0);
        ramp->SetParameter(2, static_cast<float>(bounds.width), 0, 0, 0);
        NBRef<NBNode> node(new NBCrop(0, 0, w, h));
        node->SetInput(0, ramp);
        // Drawn at the pixel transform asked for: the node's pixels go to
        // pixelTransform x (corner + pixel).
        KWMatrix44Tmpl<double> corner;
        corner[0][3] = bounds.x;
        corner[1][3] = bounds.y;
        const KWMatrix44Tmpl<double> place = pixelTransform * corner;
        node = VxNimbrel::createTransformNode(place, node, false, false, KWVector2<float>(1.0f, 1.0f), false);
        colorSpace = params.getWorkingColorSpace();
        return node;
    }

    Seen seen() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _seen;
    }

    KWRect<double> bounds;
    /// Whether gridFitOffset places the bounds' corner on a whole pixel.
    bool gridFit = false;

private:
    mutable std::mutex _mutex;
    Seen _seen;
};

} // namespace plexa::test
