#include <Talvex/UI/QVChanFrameController.h>

#include <Talvex/Application/QVPreferenceManager.h>

QVChanFrameController::QVChanFrameController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanDoubleController(channel, context)
{
    // The base showed the plain value while it was being made.
    update();
}

QVChanFrameController::~QVChanFrameController() = default;

double QVChanFrameController::valueBias() const { return QVPreferenceManager::Instance()->getFirstFrameNumber(); }
