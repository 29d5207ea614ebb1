#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>

#include <Talvex/Application/QVLocalizedString.h>

#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>

QVExtendaParameterHandler::QVExtendaParameterHandler(QVChannelFolder* folder) : _folder(folder) {}

void QVExtendaParameterHandler::addMixSlider()
{
    record(kMixID, new QVChannelPercent(1.0, QVLocalizedString("Channel::Mix"), _folder, kMixID, 0));
}

void QVExtendaParameterHandler::addFlipCheckbox()
{
    record(kFlipID, new QVChannelBool(false, QVLocalizedString("Channel::Flip"), _folder, kFlipID, 0));
}

void QVExtendaParameterHandler::addInputPointsCheckbox()
{
    record(kInputPointsID,
           new QVChannelBool(false, QVLocalizedString("Channel::Input Points"), _folder, kInputPointsID, 0));
}

void QVExtendaParameterHandler::addAbsolutePointCheckbox(std::uint32_t channelID)
{
    auto* channel = new QVChannelBool(true, QVLocalizedString("Channel::Absolute Points"), _folder, channelID, 0);
    channel->setFlag(0x410020);
    channel->resetFlag(kQVChannelFlagInHUD);
    channel->setFlag(kQVChannelFlagAlwaysSave);
    record(kAbsolutePointsID, channel);
}

QVChannelBase* QVExtendaParameterHandler::hostChannel(std::uint32_t id) const
{
    auto at = _hostChannels.find(id);
    return at == _hostChannels.end() ? nullptr : at->second;
}

QVChannel* QVExtendaParameterHandler::absolutePointsChannel() const
{
    return dynamic_cast<QVChannel*>(hostChannel(kAbsolutePointsID));
}

bool QVExtendaParameterHandler::useAbsolutePoints() const
{
    const QVChannel* channel = absolutePointsChannel();
    return channel && channel->getValueAsDouble(kCMTimeZero) == 1.0;
}

bool QVExtendaParameterHandler::shouldFlipPoints() const
{
    const auto* channel = dynamic_cast<const QVChannel*>(hostChannel(kFlipID));
    return channel && channel->getValueAsDouble(kCMTimeZero) == 1.0;
}

void QVExtendaParameterHandler::pointForPlugIn(double& x, double& y, const CMTime&, double boundsWidth,
                                               double boundsHeight) const
{
    if (shouldFlipPoints())
        y = 1.0 - y;
    if (useAbsolutePoints()) {
        x = x / boundsWidth + 0.5;
        y = y / boundsHeight + 0.5;
    }
}

void QVExtendaParameterHandler::rebind(QVChannelFolder* folder)
{
    _folder = folder;
    _hostChannels.clear();
    if (!folder)
        return;
    for (std::uint32_t id : {kMixID, kFlipID, kInputPointsID, kAbsolutePointsID})
        if (QVChannelBase* channel = folder->getChildWithID(id))
            record(id, channel);
}

QVChannelBase* QVExtendaParameterHandler::parameterChannel(std::uint32_t id) const
{
    if (QVChannelBase* channel = hostChannel(id))
        return channel;
    return _folder ? _folder->getDescendant(id) : nullptr;
}

bool QVExtendaParameterHandler::getFloatValue(double* value, std::uint32_t id, const CMTime& t) const
{
    const auto* channel = dynamic_cast<const QVChannel*>(parameterChannel(id));
    if (!channel)
        return false;
    if (value)
        *value = channel->getValueAsDouble(t);
    return true;
}

bool QVExtendaParameterHandler::getXValue(double* x, double* y, std::uint32_t id, const CMTime& t) const
{
    if (x)
        *x = 0.0;
    if (y)
        *y = 0.0;
    const auto* channel = dynamic_cast<const QVChannel2D*>(parameterChannel(id));
    if (!channel)
        return false;
    double px = 0.0, py = 0.0;
    channel->getValue(t, px, py);
    double width = -1.0, height = -1.0;
    if (useAbsolutePoints()) {
        KWRect<double> bounds(0.0, 0.0, -1.0, -1.0);
        if (_base) {
            const QVRenderParams defaults;
            _base->getPlugInBounds(bounds, defaults.getRenderState());
        }
        width = bounds.width;
        height = bounds.height;
    }
    pointForPlugIn(px, py, t, width, height);
    if (x)
        *x = px;
    if (y)
        *y = py;
    return true;
}
