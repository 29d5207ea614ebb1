/*
 * Lets headers name the channel library's types in pointers, references and function declarations
 * without including their definitions. The types stay incomplete here, so code that creates,
 * derives from or calls into one needs its full definition.
 */
#pragma once

// Forward declarations of the channel library's types.

class QVFactory;
class QVFactoryBase;
class QVFactories;
class QVChannelFactory;

class QVChannelBase;
// Inheritance is unknown at this point: converting a QVChannel pointer to a QVChannelBase pointer
// needs QVChannel's full definition.
class QVChannel;
class QVChannelImpl;
class QVChannelInfo;
class QVChannelFolder;
class QVCompoundChannel;
class QVChannelObjectRootBase;
class QVChannelRef;

class QVCurve;
class QVCurveDouble;
class QVCurvePercent;
class QVCurveAngle;
class QVCurveInt;
class QVCurveEnum;
class QVCurveBool;
class QVSplineState;
struct QVKeyframe;
class QVCurveNode;
struct QVCurveNodeParam;

class QVChannelDouble;
class QVChannelPercent;
class QVChannelAngle;
class QVChannelUint32;
class QVChannelUint16;
class QVChannelDecibel;
class QVChannelSeed;
class QVChannelAspectRatio;
class QVChannelAspectRatioFootage;
class QVChannelGammaFootage;
class QVChannelBool;
class QVChannelEnum;
class QVChannelText;
class QVChannel2D;
class QVChannel3D;
class QVChannelScale;
class QVChannelCrop;
class QVChannelQuad;
class QVChannelPosition;
class QVChannelPosition3D;
class QVChannelRotation3D;
class QVChannelScale3D;
class QVChannelShear;
class QVCoreGlobals;
class QVChannelColorNoAlpha;
class QVChannelColor;
