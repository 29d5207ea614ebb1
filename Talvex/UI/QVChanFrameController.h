#pragma once

#include <Talvex/TalvexExport.h>

#include <paneline/QVChanParamControllers.h>

/// A frame-number row: the number field shows a frame channel's value
/// counted from the first frame number of the preferences (a frame 0 shows
/// 1 when the first frame is 1) and takes typed numbers counted so.
class QV_EXPORT QVChanFrameController : public QVChanDoubleController {
public:
    QVChanFrameController(QVChannelBase* channel, YNBuildContext* context);
    ~QVChanFrameController() override;

    /// The first-frame-number preference.
    double valueBias() const override;
};
