#pragma once

#include <Talvex/Viewer/OnScreenControls/QVChannelGradientPositionedOSC.h>

/// The gradient control of an image generator: the placed gradients of the
/// generator's own parameter folder. It shows nothing for an element inside
/// a 360 group, nor while the gradient being edited is gone or hides its
/// handles.
class QV_EXPORT QVChannelGradientPositionedGeneratorOSC : public QVChannelGradientPositionedOSC {
public:
    QVChannelGradientPositionedGeneratorOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                            QVChannelBase* channel);
    ~QVChannelGradientPositionedGeneratorOSC() override;

    /// The channel's object is an image generator whose parameter folder
    /// holds a placed gradient.
    static bool validate(QVChannelBase* channel);

    bool shouldShowOSC() override;
    void drawWithDrawProperties(const HKDrawProperties* props) override;
};
