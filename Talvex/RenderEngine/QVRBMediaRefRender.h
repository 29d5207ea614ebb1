#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxImageSource.h>

#include <cmtime/CMTime.h>

#include <memory>

class QVSceneNode;
class RBImage;
class RBMediaRefChannel;

/// The image source of a host media-reference channel: a text fill that
/// shows a clip of the host editing application. Document time is mapped to
/// the clip's time and the host is asked for the image; whenever the host
/// has nothing, the source draws nothing and has no boundary.
///
/// The text layout whose fill shows the media is held as its scene node
/// (its root channel retimes, its scene gives the frame duration); the
/// channel and the layout are not owned. Made by the text framework.
class QV_EXPORT QVRBMediaRefRender : public VxImageSource {
public:
    QVRBMediaRefRender(RBMediaRefChannel* channel, const QVRenderParams& params, QVSceneNode* textLayout);
    ~QVRBMediaRefRender() override;

    KWPtr<VxImageSource> clone() const override;
    /// (0, 0) and the size of the host image's pixel bounds; false without
    /// an image.
    bool getBoundary(VxAgent& agent, KWRect<double>* out) override;
    /// 0: the source renders untransformed.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// The host image as an RGBA8 node in the agent's requested colour space
    /// (the image's own when none is requested), which becomes the agent's
    /// actual colour space. Empty without an image.
    NBRef<NBNode> getNimbrel(VxAgent& agent) override;
    using VxImageSource::getNimbrel;
    /// 0.
    uint64_t estimateRenderMemory(std::set<KWHash128>& counted) override;

    /// The clip time of a document time: unchanged without a channel or a
    /// clip; otherwise retimed through the layout's root, then held between
    /// zero and one frame (of the layout's scene) before the clip range's
    /// end.
    CMTime globalToMediaRefTime(const CMTime& time) const;
    /// The host image at the parameters' time, for the parameters' renderer
    /// location and video context; null when the host has none.
    std::shared_ptr<RBImage> getRBImage() const;

    const QVRenderParams& getParams() const { return _params; }

private:
    RBMediaRefChannel* _channel;
    QVRenderParams _params;
    QVSceneNode* _textLayout;
};
