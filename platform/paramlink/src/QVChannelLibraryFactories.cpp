/*
 * Asks for the factory of one channel class after another and drops the returned pointers, so the
 * calls matter only for what they set off. The functions for the positioned gradient, levels,
 * histogram and percent channels, for example, each fetch the QVChannelFactoryFor instance of
 * their class. The code keeps no state of its own and returns nothing to its caller.
 */
#include <paramlink/QVChannelLibraryFactories.h>

#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannel2DOverRange.h>
#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelBool3D.h>
#include <paramlink/QVChannelAngle.h>
#include <paramlink/QVChannelAspectRatio.h>
#include <paramlink/QVChannelAspectRatioFootage.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelColor.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelCrop.h>
#include <paramlink/QVChannelDecibel.h>
#include <paramlink/QVChannelDiscreteColor.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelGammaFootage.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPercentOverRange.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelPositionPercent.h>
#include <paramlink/QVChannelGradient.h>
#include <paramlink/QVChannelGradientPositioned.h>
#include <paramlink/QVChannelQuad.h>
#include <paramlink/QVChannelTransformSwitch.h>
#include <paramlink/QVChannelRotation3D.h>
#include <paramlink/QVChannelScale.h>
#include <paramlink/QVChannelScale3D.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelShear.h>
#include <paramlink/QVChannelText.h>
#include <paramlink/QVChannelTimecode.h>
#include <paramlink/QVChannelBlindData.h>
#include <paramlink/QVChannelLevels.h>
#include <paramlink/QVChannelHistogram.h>
#include <paramlink/QVChannelUint16.h>
#include <paramlink/QVChannelUint32.h>
#include <paramlink/QVChannelEnumInterpMode_Factory.h>
#include <paramlink/QVChannelFolder_Factory.h>
#include <paramlink/QVChannelProgress.h>

// A channel class without a line here is not covered by this call, so a new one needs both its
// line and its header above. Naming each function outright also gives the linker a reference to
// the code behind it; an object file in a static library that nothing refers to can be left out of
// the program.
void QVRegisterChannelLibraryFactories()
{
    // The folder and the interpolation mode enum have factory classes of their own, reached
    // through getInstance directly; the rest go through a free function per channel class.
    QVChannelFolder_Factory::getInstance();
    QVChannelEnumInterpMode_Factory::getInstance();
    getQVChannel2D_FactoryBase();
    getQVChannel2DOverRange_FactoryBase();
    getQVChannel3D_FactoryBase();
    getQVChannelBool3D_FactoryBase();
    getQVChannelAngle_FactoryBase();
    getQVChannelAspectRatioFootage_FactoryBase();
    getQVChannelAspectRatio_FactoryBase();
    getQVChannelBool_FactoryBase();
    getQVChannelColorNoAlpha_FactoryBase();
    getQVChannelColor_FactoryBase();
    getQVChannelCrop_FactoryBase();
    getQVChannelDecibel_FactoryBase();
    getQVChannelDiscreteColor_FactoryBase();
    getQVChannelDouble_FactoryBase();
    getQVChannelEnum_FactoryBase();
    getQVChannelGammaFootage_FactoryBase();
    getQVChannelProgress_FactoryBase();
    getQVChannelTransformSwitch_FactoryBase();
    getQVChannelGradient_FactoryBase();
    // This class names the plain gradient's factory as its parent, which the line before has asked
    // for.
    getQVChannelGradientPositioned_FactoryBase();
    // Percent names the Double factory as its parent and PercentOverRange names Percent; in both
    // cases the parent is asked for before the child.
    getQVChannelPercent_FactoryBase();
    getQVChannelPercentOverRange_FactoryBase();
    getQVChannelPosition3D_FactoryBase();
    getQVChannelPosition_FactoryBase();
    getQVChannelPositionPercent_FactoryBase();
    getQVChannelQuad_FactoryBase();
    getQVChannelRotation3D_FactoryBase();
    getQVChannelScale3D_FactoryBase();
    getQVChannelScale_FactoryBase();
    getQVChannelSeed_FactoryBase();
    getQVChannelShear_FactoryBase();
    getQVChannelText_FactoryBase();
    getQVChannelTimecode_FactoryBase();
    getQVChannelUint16_FactoryBase();
    getQVChannelUint32_FactoryBase();
    getQVChannelBlindData_FactoryBase();
    getQVChannelLevels_FactoryBase();
    getQVChannelHistogram_FactoryBase();
}
