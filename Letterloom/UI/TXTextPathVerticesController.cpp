#include <Letterloom/UI/TXTextPathVerticesController.h>

#include <Letterloom/UI/QVAutoTextInspectorController.h>

#include <Letterloom/TXTextLayout.h>

#include <Talvex/RenderEngine/QVRenderState.h>

#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>

#include <kernwell/KWMatrix44Tmpl.h>

#include <cmtime/KWTimeRange.h>

namespace {

int pathVertexValueOf(TXTextLayout& layer, std::uint32_t id)
{
    auto* channel = dynamic_cast<QVChannel*>(TXChannelWithID(layer.getRootChannel(), id));
    return channel ? channel->getValueAsInt(kCMTimeZero) : 0;
}

} // namespace

TXTextLayout* TXTextLayerOfPathChannel(QVChannelBase* channel)
{
    return channel ? dynamic_cast<TXTextLayout*>(channel->getObjectManipulator()) : nullptr;
}

std::size_t TXTextPathVerticesController::getNumberOfVertices(QVChannelBase* channel)
{
    TXTextLayout* layer = TXTextLayerOfPathChannel(channel);
    if (!layer || layer->getLayoutMethodChannel().getValueAsInt(kCMTimeZero) != 2)
        return 0;
    const int shape = pathVertexValueOf(*layer, TXTextLayout::kPathShapeID);
    if (shape != 0 && shape != 1)
        return 0;
    return layer->getPathNumberOfVertices();
}

std::unique_ptr<QVViewController> TXTextPathVerticesController::newVertexController(QVChannelBase* channel,
                                                                                   std::size_t index,
                                                                                   YNBuildContext* context)
{
    return std::make_unique<TXTextPathVertexController>(channel, index, context);
}

TXTextPathVertexController::TXTextPathVertexController(QVChannelBase* channel, std::size_t index, YNBuildContext* context)
    : TXTextPathVertexController(channel, index, context, true, true)
{
}

TXTextPathVertexController::TXTextPathVertexController(QVChannelBase* channel, std::size_t index, YNBuildContext* context,
                                                       bool indicator, bool menu)
    : QVVertexPosition3DController(channel, index, YNBuildContext::withoutIndicatorAndMenu(context, indicator, menu))
{
    YNBuildContext::restoreIndicatorAndMenu(context, indicator, menu);
    // The base takes the keys of vertices after the first; the first is the
    // key at time zero.
    if (auto* p = dynamic_cast<QVChannel3D*>(channel); p && index == 0) {
        _handleX = p->getX().getKeyframe(kCMTimeZero);
        _handleY = p->getY().getKeyframe(kCMTimeZero);
        _handleZ = p->getZ().getKeyframe(kCMTimeZero);
    }
    updateEnableState();
    // The fields show the point through this row's own conversion.
    update();
}

void TXTextPathVertexController::convert(double& x, double& y, double& z, bool inverse)
{
    TXTextLayout* layer = TXTextLayerOfPathChannel(channel());
    if (!layer)
        return;
    QVRenderState state;
    QVChannelBase* root = channel() ? channel()->getChannelRoot() : nullptr;
    state.time = delegate() && root ? delegate()->currentTimeForChannel(root) : kCMTimeZero;
    // Only the layer's own transform: its parents are left out.
    state.localTransformOnly = 1;
    KWMatrix44Tmpl<double> m;
    if (inverse)
        layer->getInvTransformMatrix(&m, state);
    else
        layer->getTransformMatrix(&m, state);
    const double w = m(3, 0) * x + m(3, 1) * y + m(3, 2) * z + m(3, 3);
    const double tx = (m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3)) / w;
    const double ty = (m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3)) / w;
    const double tz = (m(2, 0) * x + m(2, 1) * y + m(2, 2) * z + m(2, 3)) / w;
    x = tx;
    y = ty;
    z = tz;
}

void TXTextPathVertexController::localToGlobal(double& x, double& y, double& z) { convert(x, y, z, false); }

void TXTextPathVertexController::globalToLocal(double& x, double& y, double& z) { convert(x, y, z, true); }

void TXTextPathVertexController::setObjectTranslation(double x, double y, double z)
{
    TXTextLayout* layer = TXTextLayerOfPathChannel(associatedChannel());
    if (!layer)
        return;
    layer->setTranslation(x, y, z, layer->getTimeExtent().start);
}

bool TXTextPathVertexController::isVertexEnabled()
{
    TXTextLayout* layer = TXTextLayerOfPathChannel(associatedChannel());
    if (!layer)
        return false;
    const int shape = pathVertexValueOf(*layer, TXTextLayout::kPathShapeID);
    auto* path = dynamic_cast<QVChannel3D*>(
        TXChannelWithID(layer->getRootChannel(), shape == 0 ? TXTextLayout::kLinePathID : TXTextLayout::kLoopPathID));
    // Keys carry no lock of their own here: the X channel's lock holds for
    // every key of it.
    return !(path && _handleX && path->getX().isLocked());
}

void TXTextPathVertexController::updateEnableState()
{
    QVVertexPosition3DController::updateEnableState();
    if (isEnabled() && !isVertexEnabled())
        disable();
}
