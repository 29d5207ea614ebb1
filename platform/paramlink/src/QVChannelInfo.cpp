/*
 * Stores the slider range, steps, display scale and unit suffix as given, without comparing or
 * adjusting them.
 */
#include <paramlink/QVChannelInfo.h>

QVChannelInfo::QVChannelInfo(double sliderMin, double sliderMax, double coarseStep, double fineStep,
                             double displayScale, const KWString& unitSuffix)
    : _sliderMin(sliderMin), _sliderMax(sliderMax), _coarseStep(coarseStep), _fineStep(fineStep),
      _displayScale(displayScale), _unitSuffix(unitSuffix)
{
}
