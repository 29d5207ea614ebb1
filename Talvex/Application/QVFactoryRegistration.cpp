/*
 * Holds the table of the 120 built-in factories and turns it into live objects. A row gives a
 * factory its class and parent identifiers, its hidden flag and, for behaviours, what it applies
 * to. registerBuiltInFactories goes through the rows one by one, gets the shared instance of the
 * row's class, making it if need be, and adds it to the caller's registry. Compile-time checks tie
 * the numbers and names used in those calls to the table, so a mismatch stops the build. The table
 * can also be read alone as a span, and QVFactoryKindName names the kind of a live factory from
 * its run-time type.
 */
#include <Talvex/Application/QVFactoryRegistration.h>

#include <Talvex/Application/Factories/QVAudioBehavior_Factory.h>
#include <Talvex/Application/Factories/QVAudioLayer_Factory.h>
#include <Talvex/Application/Factories/QVAudioMasterTrack_Factory.h>
#include <Talvex/Application/Factories/QVAudioTrackBase_Factory.h>
#include <Talvex/Application/Factories/QVAudioTrack_Factory.h>
#include <Talvex/Application/Factories/QVBehavior_Factory.h>
#include <Talvex/Application/Factories/QVCIPluginEffect_Factory.h>
#include <Talvex/Application/Factories/QVCIPluginGenerator_Factory.h>
#include <Talvex/Application/Factories/QVCamera_Factory.h>
#include <Talvex/Application/Factories/QVChanAudioTrackRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanCameraRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanElementOrFootageRef_Factory.h>
#include <Talvex/Application/Factories/QVChanElementRef_Factory.h>
#include <Talvex/Application/Factories/QVChanFootageRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanFootageRef_Factory.h>
#include <Talvex/Application/Factories/QVChanImageNodeRef_Factory.h>
#include <Talvex/Application/Factories/QVChanObjectManipRef_Factory.h>
#include <Talvex/Application/Factories/QVChanObjectRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanRotoshapeRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanRotoshapeRef_Factory.h>
#include <Talvex/Application/Factories/QVChanSceneNodeRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanSceneNodeRef_Factory.h>
#include <Talvex/Application/Factories/QVChanShapeMaskRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanTrackerMixedRefWithPicker_Factory.h>
#include <Talvex/Application/Factories/QVChanTransformNodeRef_Factory.h>
#include <Talvex/Application/Factories/QVChannelAffectedNodes_Factory.h>
#include <Talvex/Application/Factories/QVChannelBehaviorRoot_Factory.h>
#include <Talvex/Application/Factories/QVChannelBehavior_Factory.h>
#include <Talvex/Application/Factories/QVChannelBlendMode_Factory.h>
#include <Talvex/Application/Factories/QVChannelEnumDimension_Factory.h>
#include <Talvex/Application/Factories/QVChannelEnumLayer_Factory.h>
#include <Talvex/Application/Factories/QVChannelEnumRetime_Factory.h>
#include <Talvex/Application/Factories/QVChannelEnumWithList_Factory.h>
#include <Talvex/Application/Factories/QVChannelFont_Factory.h>
#include <Talvex/Application/Factories/QVChannelImageForImageWithOptions_Factory.h>
#include <Talvex/Application/Factories/QVChannelImageWithOptions_Factory.h>
#include <Talvex/Application/Factories/QVChannelImageWithTransform_Factory.h>
#include <Talvex/Application/Factories/QVChannelMaterialLayerMap_Factory.h>
#include <Talvex/Application/Factories/QVChannelMaterialMapScale_Factory.h>
#include <Talvex/Application/Factories/QVChannelMaterialMapTransform_Factory.h>
#include <Talvex/Application/Factories/QVChannelMaterialRoot_Factory.h>
#include <Talvex/Application/Factories/QVChannelRetimeFrame_Factory.h>
#include <Talvex/Application/Factories/QVChannelMoveableImage_Factory.h>
#include <Talvex/Application/Factories/QVChannelObjectRoot_Factory.h>
#include <Talvex/Application/Factories/QVChannelSceneNode_Factory.h>
#include <Talvex/Application/Factories/QVChannelShape_Factory.h>
#include <Talvex/Application/Factories/QVChannelStringEnum_Factory.h>
#include <Talvex/Application/Factories/QVCloneGenerator_Factory.h>
#include <Talvex/Application/Factories/QVCollisionBehavior_Factory.h>
#include <Talvex/Application/Factories/QVCrystineReplacementEffect_Factory.h>
#include <Talvex/Application/Factories/QVCrystineReplacementGenerator_Factory.h>
#include <Talvex/Application/Factories/QVEffect_Factory.h>
#include <Talvex/Application/Factories/QVElement_Factory.h>
#include <Talvex/Application/Factories/QVFolderMaterialProperties_Factory.h>
#include <Talvex/Application/Factories/QVFootageLayer_Factory.h>
#include <Talvex/Application/Factories/QVFootage_Factory.h>
#include <Talvex/Application/Factories/QVFxFilter_Factory.h>
#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>
#include <Talvex/Application/Factories/QVGradientEnvironment_Factory.h>
#include <Talvex/Application/Factories/QVGradientGenerator_Factory.h>
#include <Talvex/Application/Factories/QVGroup_Factory.h>
#include <Talvex/Application/Factories/QVImageElement_Factory.h>
#include <Talvex/Application/Factories/QVImageEnvironment_Factory.h>
#include <Talvex/Application/Factories/QVImageGenerator_Factory.h>
#include <Talvex/Application/Factories/QVImageMask_Factory.h>
#include <Talvex/Application/Factories/QVLayer_Factory.h>
#include <Talvex/Application/Factories/QVLayeredMaterialSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVLayeredMaterial_Factory.h>
#include <Talvex/Application/Factories/QVLight_Factory.h>
#include <Talvex/Application/Factories/QVLinkBehavior_Factory.h>
#include <Talvex/Application/Factories/QVMaterialBumpMapLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialBumpMapLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDiffuseLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDiffuseLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDistressLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialDistressLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmissiveLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmissiveLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialEmitLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFinishLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFinishLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFlatLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFresnelLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialFresnelLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialLayersFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialPaintLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialPaintLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSpecularLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSpecularLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayerSequenceFolder_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterial_Factory.h>
#include <Talvex/Application/Factories/QVMotionPathBehavior_Factory.h>
#include <Talvex/Application/Factories/QVMotionToForcesBehavior_Factory.h>
#include <Talvex/Application/Factories/QVNULLBehavior_Factory.h>
#include <Talvex/Application/Factories/QVPolyhedron_Factory.h>
#include <Talvex/Application/Factories/QVPrimatteRT_Factory.h>
#include <Talvex/Application/Factories/QVProjectNode_Factory.h>
#include <Talvex/Application/Factories/QVReflexiveBehavior_Factory.h>
#include <Talvex/Application/Factories/QVRetimingBehavior_Factory.h>
#include <Talvex/Application/Factories/QVRigBehavior_Factory.h>
#include <Talvex/Application/Factories/QVRigWidgetAspectRatio_Factory.h>
#include <Talvex/Application/Factories/QVRigWidget_Factory.h>
#include <Talvex/Application/Factories/QVRig_Factory.h>
#include <Talvex/Application/Factories/QVRotoMask_Factory.h>
#include <Talvex/Application/Factories/QVRotoshapeStyle_Factory.h>
#include <Talvex/Application/Factories/QVRotoshape_Factory.h>
#include <Talvex/Application/Factories/QVSceneNode_Factory.h>
#include <Talvex/Application/Factories/QVShapeBehavior_Factory.h>
#include <Talvex/Application/Factories/QVSimSystemMoToFoBehavior_Factory.h>
#include <Talvex/Application/Factories/QVSimulationBehavior_Factory.h>
#include <Talvex/Application/Factories/QVSingleChannelBehavior_Factory.h>
#include <Talvex/Application/Factories/QVSolid_Factory.h>
#include <Talvex/Application/Factories/QVSphere_Factory.h>
#include <Talvex/Application/Factories/QVStyle_Factory.h>
#include <Talvex/Application/Factories/QVTransformNode_Factory.h>
#include <Talvex/Application/Factories/QVTransitiveBehavior_Factory.h>
#include <Talvex/Application/Factories/QVWriteOnBehavior_Factory.h>
#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Application/QVChannelBehaviorFactory.h>
#include <Talvex/Application/QVEffectFactory.h>
#include <Talvex/Application/QVMaterialFactory.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/Application/QVStyleFactory.h>

#include <paramlink/QVChannelEnumInterpMode_Factory.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVFactories.h>

#include <string_view>
#include <type_traits>

namespace {

// Order, factory, kind, class identifier, parent identifier (all zero: a
// root), hidden flag, applies-to identifier (behaviour factories; all zero
// admits every scene node).
constexpr QVFactoryRow kRows[] = {
    {1, "QVSceneNode_Factory", "QVFactory",
     KWUUID{0x03F65194u, 0x01B211D7u, 0x80C10003u, 0x93670732u}, KWUUID(), 1, KWUUID()},
    {2, "QVTransformNode_Factory", "QVFactory",
     KWUUID{0x73A3157Du, 0x802C11D7u, 0x89260003u, 0x93670732u}, KWUUID{0x03F65194u, 0x01B211D7u, 0x80C10003u, 0x93670732u}, 1, KWUUID()},
    {3, "QVElement_Factory", "QVFactory",
     KWUUID{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u}, KWUUID{0x73A3157Du, 0x802C11D7u, 0x89260003u, 0x93670732u}, 1, KWUUID()},
    {4, "QVAudioTrackBase_Factory", "QVSceneNodeFactory",
     KWUUID{0x300D6940u, 0xCE404667u, 0xB1A3C9E1u, 0x82BE7715u}, KWUUID{0x03F65194u, 0x01B211D7u, 0x80C10003u, 0x93670732u}, 0, KWUUID()},
    {5, "QVRotoshape_Factory", "QVSceneNodeFactory",
     KWUUID{0x712462A4u, 0x323911D7u, 0x8F840003u, 0x9389B702u}, KWUUID{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u}, 0, KWUUID()},
    {6, "QVRotoMask_Factory", "QVSceneNodeFactory",
     KWUUID{0x8750CABCu, 0x60E211D8u, 0xA65A000Au, 0x95A6EEFAu}, KWUUID{0x712462A4u, 0x323911D7u, 0x8F840003u, 0x9389B702u}, 0, KWUUID()},
    {7, "QVFootage_Factory", "QVSceneNodeFactory",
     KWUUID{0x0D38AC82u, 0xF69B11D6u, 0xB2920003u, 0x93670732u}, KWUUID{0x03F65194u, 0x01B211D7u, 0x80C10003u, 0x93670732u}, 0, KWUUID()},
    {8, "QVLayer_Factory", "QVSceneNodeFactory",
     KWUUID{0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu}, KWUUID{0x44DA0700u, 0xF6AB11D6u, 0x8C240003u, 0x93670732u}, 0, KWUUID()},
    {9, "QVFootageLayer_Factory", "QVSceneNodeFactory",
     KWUUID{0xBC7DD516u, 0x4DE111D7u, 0xA51B0003u, 0x9375D2BAu}, KWUUID{0x03F65194u, 0x01B211D7u, 0x80C10003u, 0x93670732u}, 0, KWUUID()},
    {10, "QVAudioLayer_Factory", "QVSceneNodeFactory",
     KWUUID{0x7ECD6025u, 0x49AD11D7u, 0xA1510003u, 0x9375D2BAu}, KWUUID{0x03F65194u, 0x01B211D7u, 0x80C10003u, 0x93670732u}, 0, KWUUID()},
    {11, "QVGroup_Factory", "QVSceneNodeFactory",
     KWUUID{0x44DA0700u, 0xF6AB11D6u, 0x8C240003u, 0x93670732u}, KWUUID{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u}, 0, KWUUID()},
    {12, "QVImageElement_Factory", "QVSceneNodeFactory",
     KWUUID{0x66FC0D6Au, 0xF6A911D6u, 0xA7A70003u, 0x93670732u}, KWUUID{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u}, 0, KWUUID()},
    {13, "QVAudioMasterTrack_Factory", "QVSceneNodeFactory",
     KWUUID{0x6B337E9Cu, 0x21AA11D7u, 0xA0870003u, 0x9375D2BAu}, KWUUID{0x300D6940u, 0xCE404667u, 0xB1A3C9E1u, 0x82BE7715u}, 0, KWUUID()},
    {14, "QVAudioTrack_Factory", "QVSceneNodeFactory",
     KWUUID{0x13E8C166u, 0x21AA11D7u, 0x979E0003u, 0x9375D2BAu}, KWUUID{0x300D6940u, 0xCE404667u, 0xB1A3C9E1u, 0x82BE7715u}, 0, KWUUID()},
    {15, "QVImageMask_Factory", "QVSceneNodeFactory",
     KWUUID{0x0DCC884Cu, 0x286F11D8u, 0xAB08000Au, 0x9598188Au}, KWUUID{0x03F65194u, 0x01B211D7u, 0x80C10003u, 0x93670732u}, 0, KWUUID()},
    {16, "QVCamera_Factory", "QVSceneNodeFactory",
     KWUUID{0xDE1A9415u, 0xBEB34E5Fu, 0xB0964D15u, 0x28BEF14Au}, KWUUID{0x73A3157Du, 0x802C11D7u, 0x89260003u, 0x93670732u}, 0, KWUUID()},
    {17, "QVLight_Factory", "QVSceneNodeFactory",
     KWUUID{0xC8607B29u, 0x4C0446CEu, 0xA658E7C2u, 0x90B295F5u}, KWUUID{0x73A3157Du, 0x802C11D7u, 0x89260003u, 0x93670732u}, 0, KWUUID()},
    {18, "QVBehavior_Factory", "QVFactory",
     KWUUID{0x6BA535FEu, 0xF69C11D6u, 0x96F70003u, 0x93670732u}, KWUUID(), 1, KWUUID()},
    {19, "QVNULLBehavior_Factory", "QVBehaviorFactory",
     KWUUID{0x74EE4FCAu, 0x46E811D8u, 0x931B000Au, 0x95B0025Au}, KWUUID{0x6BA535FEu, 0xF69C11D6u, 0x96F70003u, 0x93670732u}, 1, KWUUID{0x03F65194u, 0x01B211D7u, 0x80C10003u, 0x93670732u}},
    {20, "QVSimulationBehavior_Factory", "QVBehaviorFactory",
     KWUUID{0x8068BE80u, 0x7E7111D7u, 0xB5A30003u, 0x93D68F0Au}, KWUUID{0x6BA535FEu, 0xF69C11D6u, 0x96F70003u, 0x93670732u}, 1, KWUUID{0x73A3157Du, 0x802C11D7u, 0x89260003u, 0x93670732u}},
    {21, "QVShapeBehavior_Factory", "QVBehaviorFactory",
     KWUUID{0x3CB1C891u, 0x80424CD6u, 0x89521E2Bu, 0x173A7200u}, KWUUID{0x6BA535FEu, 0xF69C11D6u, 0x96F70003u, 0x93670732u}, 1, KWUUID{0x712462A4u, 0x323911D7u, 0x8F840003u, 0x9389B702u}},
    {22, "QVWriteOnBehavior_Factory", "QVBehaviorFactory",
     KWUUID{0x9EA10497u, 0x57784D1Fu, 0xA4A84CCBu, 0xC0A9F4CEu}, KWUUID{0x819413E9u, 0x917B11D7u, 0x8F660003u, 0x9366FB58u}, 0, KWUUID{0x712462A4u, 0x323911D7u, 0x8F840003u, 0x9389B702u}},
    {23, "QVReflexiveBehavior_Factory", "QVBehaviorFactory",
     KWUUID{0x4E464F39u, 0x867011D7u, 0xB7A70003u, 0x9366FB58u}, KWUUID{0x8068BE80u, 0x7E7111D7u, 0xB5A30003u, 0x93D68F0Au}, 1, KWUUID{0x73A3157Du, 0x802C11D7u, 0x89260003u, 0x93670732u}},
    {24, "QVTransitiveBehavior_Factory", "QVBehaviorFactory",
     KWUUID{0x3EE5E6DAu, 0x866711D7u, 0xBB7E0003u, 0x9366FB58u}, KWUUID{0x8068BE80u, 0x7E7111D7u, 0xB5A30003u, 0x93D68F0Au}, 1, KWUUID{0x73A3157Du, 0x802C11D7u, 0x89260003u, 0x93670732u}},
    {25, "QVChannelBehavior_Factory", "QVBehaviorFactory",
     KWUUID{0x819413E9u, 0x917B11D7u, 0x8F660003u, 0x9366FB58u}, KWUUID{0x6BA535FEu, 0xF69C11D6u, 0x96F70003u, 0x93670732u}, 1, KWUUID{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u}},
    {26, "QVSingleChannelBehavior_Factory", "QVBehaviorFactory",
     KWUUID{0x9BC4C1C4u, 0x239011D8u, 0xABA7000Au, 0x95B0025Au}, KWUUID{0x819413E9u, 0x917B11D7u, 0x8F660003u, 0x9366FB58u}, 1, KWUUID{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u}},
    {27, "QVMotionToForcesBehavior_Factory", "QVBehaviorFactory",
     KWUUID{0xFFA79208u, 0x7E5F11D7u, 0xAAF70003u, 0x93D68F0Au}, KWUUID{0x8068BE80u, 0x7E7111D7u, 0xB5A30003u, 0x93D68F0Au}, 1, KWUUID{0x73A3157Du, 0x802C11D7u, 0x89260003u, 0x93670732u}},
    {28, "QVSimSystemMoToFoBehavior_Factory", "QVBehaviorFactory",
     KWUUID{0x61922618u, 0xC7BC11D8u, 0x842E000Au, 0x95B0025Au}, KWUUID{0x8068BE80u, 0x7E7111D7u, 0xB5A30003u, 0x93D68F0Au}, 1, KWUUID{0x73A3157Du, 0x802C11D7u, 0x89260003u, 0x93670732u}},
    {29, "QVCollisionBehavior_Factory", "QVBehaviorFactory",
     KWUUID{0x0BE7CDC5u, 0x85AB11D7u, 0xAAE10003u, 0x9366FB58u}, KWUUID{0x4E464F39u, 0x867011D7u, 0xB7A70003u, 0x9366FB58u}, 1, KWUUID{0x73A3157Du, 0x802C11D7u, 0x89260003u, 0x93670732u}},
    {30, "QVAudioBehavior_Factory", "QVChannelBehaviorFactory",
     KWUUID{0xD292A545u, 0x2BDF42F3u, 0xAA20FFD1u, 0x81D6159Eu}, KWUUID{0x9BC4C1C4u, 0x239011D8u, 0xABA7000Au, 0x95B0025Au}, 0, KWUUID()},
    {31, "QVRetimingBehavior_Factory", "QVBehaviorFactory",
     KWUUID{0xF838F9B4u, 0xF3434019u, 0x88E1DCFCu, 0x99DC5BC9u}, KWUUID{0x819413E9u, 0x917B11D7u, 0x8F660003u, 0x9366FB58u}, 1, KWUUID{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u}},
    {32, "QVRig_Factory", "QVSceneNodeFactory",
     KWUUID{0x40224638u, 0x5249454Bu, 0x90E08B2Eu, 0xE1B6BF06u}, KWUUID{0x03F65194u, 0x01B211D7u, 0x80C10003u, 0x93670732u}, 0, KWUUID()},
    {33, "QVRigWidget_Factory", "QVSceneNodeFactory",
     KWUUID{0xE35C74F0u, 0x1D5042F6u, 0xB468EB53u, 0x0169BFB7u}, KWUUID{0x03F65194u, 0x01B211D7u, 0x80C10003u, 0x93670732u}, 0, KWUUID()},
    {34, "QVRigWidgetAspectRatio_Factory", "QVSceneNodeFactory",
     KWUUID{0x65CB4DC9u, 0xD4504FA2u, 0x81921F5Fu, 0x751FBA06u}, KWUUID{0xE35C74F0u, 0x1D5042F6u, 0xB468EB53u, 0x0169BFB7u}, 0, KWUUID()},
    {35, "QVRigBehavior_Factory", "QVChannelBehaviorFactory",
     KWUUID{0xDD0036F9u, 0x6C9E4BFDu, 0xADB82F71u, 0xFBF5C9D8u}, KWUUID{0x9BC4C1C4u, 0x239011D8u, 0xABA7000Au, 0x95B0025Au}, 1, KWUUID()},
    {36, "QVProjectNode_Factory", "QVSceneNodeFactory",
     KWUUID{0x7D468273u, 0xC013498Eu, 0x9806A0D7u, 0xBC32FDDFu}, KWUUID{0x03F65194u, 0x01B211D7u, 0x80C10003u, 0x93670732u}, 0, KWUUID()},
    {37, "QVLinkBehavior_Factory", "QVChannelBehaviorFactory",
     KWUUID{0x68FBA2C1u, 0xAA094655u, 0xBF4B8158u, 0x7EFEC626u}, KWUUID{0x9BC4C1C4u, 0x239011D8u, 0xABA7000Au, 0x95B0025Au}, 0, KWUUID()},
    {38, "QVMotionPathBehavior_Factory", "QVBehaviorFactory",
     KWUUID{0xE7A29264u, 0xE55311D7u, 0xA8A30003u, 0x9389B702u}, KWUUID{0x819413E9u, 0x917B11D7u, 0x8F660003u, 0x9366FB58u}, 0, KWUUID{0x73A3157Du, 0x802C11D7u, 0x89260003u, 0x93670732u}},
    {39, "QVImageGenerator_Factory", "QVSceneNodeFactory",
     KWUUID{0x3DB03AA4u, 0x205E11D8u, 0xB7BE000Au, 0x95AF90F2u}, KWUUID{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u}, 0, KWUUID()},
    {40, "QVFxGenerator_Factory", "QVSceneNodeFactory",
     KWUUID{0x615C4BF6u, 0x406511D8u, 0x8802000Au, 0x95AF90F2u}, KWUUID{0x3DB03AA4u, 0x205E11D8u, 0xB7BE000Au, 0x95AF90F2u}, 0, KWUUID()},
    {41, "QVGradientGenerator_Factory", "QVSceneNodeFactory",
     KWUUID{0xBEE744AAu, 0x45D511D8u, 0x9801000Au, 0x95AF90F2u}, KWUUID{0x615C4BF6u, 0x406511D8u, 0x8802000Au, 0x95AF90F2u}, 0, KWUUID()},
    {42, "QVCIPluginGenerator_Factory", "QVSceneNodeFactory",
     KWUUID{0x036C5BAFu, 0x38D311D9u, 0x979D000Au, 0x95AF90F2u}, KWUUID{0x615C4BF6u, 0x406511D8u, 0x8802000Au, 0x95AF90F2u}, 0, KWUUID()},
    {43, "QVCloneGenerator_Factory", "QVSceneNodeFactory",
     KWUUID{0x84414060u, 0xB0FD11D9u, 0x9BB5000Au, 0x957D5FCEu}, KWUUID{0x05B553B9u, 0x0CA311D7u, 0xB6B70003u, 0x93670732u}, 0, KWUUID()},
    {44, "QVSolid_Factory", "QVSceneNodeFactory",
     KWUUID{0xD548DAB0u, 0x0B2A4AC7u, 0x9FCB50D8u, 0x71D6DA22u}, KWUUID{0x3DB03AA4u, 0x205E11D8u, 0xB7BE000Au, 0x95AF90F2u}, 0, KWUUID()},
    {45, "QVSphere_Factory", "QVSceneNodeFactory",
     KWUUID{0x1C70A38Fu, 0x084140B8u, 0xA74ECAFAu, 0xA7AEF261u}, KWUUID{0xD548DAB0u, 0x0B2A4AC7u, 0x9FCB50D8u, 0x71D6DA22u}, 0, KWUUID()},
    {46, "QVPolyhedron_Factory", "QVSceneNodeFactory",
     KWUUID{0x90FE7A69u, 0xC44E46E8u, 0xAF3182ACu, 0x2AA20BA0u}, KWUUID{0xD548DAB0u, 0x0B2A4AC7u, 0x9FCB50D8u, 0x71D6DA22u}, 0, KWUUID()},
    {47, "QVImageEnvironment_Factory", "QVSceneNodeFactory",
     KWUUID{0xCE25AD05u, 0x22BB437Cu, 0x918A75F6u, 0x4ABCC8BEu}, KWUUID{0x3DB03AA4u, 0x205E11D8u, 0xB7BE000Au, 0x95AF90F2u}, 0, KWUUID()},
    {48, "QVGradientEnvironment_Factory", "QVSceneNodeFactory",
     KWUUID{0x39060E94u, 0x5A9A4D21u, 0xB3A05B99u, 0xBD75B741u}, KWUUID{0x3DB03AA4u, 0x205E11D8u, 0xB7BE000Au, 0x95AF90F2u}, 1, KWUUID()},
    {49, "QVEffect_Factory", "QVFactory",
     KWUUID{0x6EFA7B80u, 0xF69C11D6u, 0x9F120003u, 0x93670732u}, KWUUID(), 1, KWUUID()},
    {50, "QVFxFilter_Factory", "QVEffectFactory",
     KWUUID{0xDECA4859u, 0xB16011D7u, 0xA12D0003u, 0x936F6F92u}, KWUUID{0x6EFA7B80u, 0xF69C11D6u, 0x9F120003u, 0x93670732u}, 1, KWUUID()},
    {51, "QVPrimatteRT_Factory", "QVEffectFactory",
     KWUUID{0xD38828F4u, 0x432811D8u, 0x898B000Au, 0x9567AC74u}, KWUUID{0xDECA4859u, 0xB16011D7u, 0xA12D0003u, 0x936F6F92u}, 0, KWUUID()},
    {52, "QVCIPluginEffect_Factory", "QVEffectFactory",
     KWUUID{0x94043868u, 0x1C9611D9u, 0xA79D000Au, 0x95AF90F2u}, KWUUID{0xDECA4859u, 0xB16011D7u, 0xA12D0003u, 0x936F6F92u}, 1, KWUUID()},
    {53, "QVCrystineReplacementEffect_Factory", "QVEffectFactory",
     KWUUID{0x73C71D36u, 0x2CAF11D8u, 0xBC48000Au, 0x95AF90F2u}, KWUUID{0xDECA4859u, 0xB16011D7u, 0xA12D0003u, 0x936F6F92u}, 1, KWUUID()},
    {54, "QVCrystineReplacementGenerator_Factory", "QVSceneNodeFactory",
     KWUUID{0x1BB5C978u, 0x406911D8u, 0xA334000Au, 0x95AF90F2u}, KWUUID{0x615C4BF6u, 0x406511D8u, 0x8802000Au, 0x95AF90F2u}, 0, KWUUID()},
    {55, "QVStyle_Factory", "QVFactory",
     KWUUID{0xFB144EAAu, 0xAD3111D7u, 0xAAFE0003u, 0x93833F6Au}, KWUUID(), 1, KWUUID()},
    {56, "QVRotoshapeStyle_Factory", "QVStyleFactory",
     KWUUID{0x9F0E69D3u, 0x64F44D58u, 0xB1F4502Du, 0xE48DF903u}, KWUUID{0xFB144EAAu, 0xAD3111D7u, 0xAAFE0003u, 0x93833F6Au}, 0, KWUUID()},
    {57, "QVMaterial_Factory", "QVFactory",
     KWUUID{0xC6D070A0u, 0xAA1E4B42u, 0x9693FADDu, 0xA2FF9889u}, KWUUID(), 1, KWUUID()},
    {58, "QVLayeredMaterial_Factory", "QVMaterialFactory",
     KWUUID{0xAEE0A639u, 0x27494ED1u, 0x9A9667C9u, 0xF83BADFDu}, KWUUID{0xC6D070A0u, 0xAA1E4B42u, 0x9693FADDu, 0xA2FF9889u}, 0, KWUUID()},
    {59, "QVChanObjectManipRef_Factory", "QVChannelFactory",
     KWUUID{0x9849F8AAu, 0xA6B311D8u, 0xBA60000Au, 0x95B0025Au}, KWUUID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u}, 1, KWUUID()},
    {60, "QVChanSceneNodeRef_Factory", "QVChannelFactory",
     KWUUID{0x306AF263u, 0x712311D7u, 0x9CE10003u, 0x9366FB58u}, KWUUID{0x9849F8AAu, 0xA6B311D8u, 0xBA60000Au, 0x95B0025Au}, 1, KWUUID()},
    {61, "QVChanElementRef_Factory", "QVChannelFactory",
     KWUUID{0x01B02B12u, 0xAC2111D7u, 0x83810003u, 0x9366FB58u}, KWUUID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u}, 1, KWUUID()},
    {62, "QVChanFootageRef_Factory", "QVChannelFactory",
     KWUUID{0xF446726Fu, 0x52B911D9u, 0x825C000Au, 0x95B002A0u}, KWUUID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u}, 1, KWUUID()},
    {63, "QVChanTransformNodeRef_Factory", "QVChannelFactory",
     KWUUID{0x9889FB3Eu, 0xAC3011D7u, 0xA6740003u, 0x9366FB58u}, KWUUID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u}, 1, KWUUID()},
    {64, "QVChanImageNodeRef_Factory", "QVChannelFactory",
     KWUUID{0x2C2A77C6u, 0x7EB94796u, 0x8616BD0Bu, 0x323143B4u}, KWUUID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u}, 1, KWUUID()},
    {65, "QVChanElementOrFootageRef_Factory", "QVChannelFactory",
     KWUUID{0x39A1239Fu, 0xAC3911D7u, 0xAB570003u, 0x9366FB58u}, KWUUID{0x306AF263u, 0x712311D7u, 0x9CE10003u, 0x9366FB58u}, 1, KWUUID()},
    {66, "QVChanRotoshapeRef_Factory", "QVChannelFactory",
     KWUUID{0x4D8C6F97u, 0x2EAA11D8u, 0x9831000Au, 0x95B0025Au}, KWUUID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u}, 1, KWUUID()},
    {67, "QVChannelImageWithOptions_Factory", "QVChannelFactory",
     KWUUID{0xFF72F558u, 0x29E211D8u, 0xAA42000Au, 0x95AFC10Au}, KWUUID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u}, 1, KWUUID()},
    {68, "QVChannelBlendMode_Factory", "QVChannelFactory",
     KWUUID{0x1E5140E0u, 0x532911D7u, 0xBCAF0003u, 0x9389B702u}, KWUUID{0x558F10B4u, 0xA1C011D7u, 0x99890003u, 0x9389B702u}, 1, KWUUID()},
    {69, "QVChannelAffectedNodes_Factory", "QVChannelFactory",
     KWUUID{0xABB9AD1Cu, 0x828311D7u, 0xA8970003u, 0x9366FB58u}, KWUUID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u}, 1, KWUUID()},
    {70, "QVChannelObjectRoot_Factory", "QVChannelFactory",
     KWUUID{0x3C902211u, 0x446511D7u, 0x887B0003u, 0x9366FB58u}, KWUUID{0xF9D8D555u, 0xF36843E8u, 0x896002C3u, 0x8CEFF6DFu}, 1, KWUUID()},
    {71, "QVChannelSceneNode_Factory", "QVChannelFactory",
     KWUUID{0x4501570Cu, 0x44A011D7u, 0xBC8D0003u, 0x93D68F0Au}, KWUUID{0x3C902211u, 0x446511D7u, 0x887B0003u, 0x9366FB58u}, 1, KWUUID()},
    {72, "QVChannelBehaviorRoot_Factory", "QVChannelFactory",
     KWUUID{0xCC0E088Cu, 0x80F111D7u, 0x98DC0003u, 0x9366FB58u}, KWUUID{0x3C902211u, 0x446511D7u, 0x887B0003u, 0x9366FB58u}, 1, KWUUID()},
    {73, "QVChannelMoveableImage_Factory", "QVChannelFactory",
     KWUUID{0xD6E24B2Fu, 0x2AB711D8u, 0xBF92000Au, 0x95AFC10Au}, KWUUID{0x39A1239Fu, 0xAC3911D7u, 0xAB570003u, 0x9366FB58u}, 1, KWUUID()},
    {74, "QVChannelImageForImageWithOptions_Factory", "QVChannelFactory",
     KWUUID{0xECE2CAB2u, 0x11694CA9u, 0x817F2745u, 0x5A4993FEu}, KWUUID{0xD6E24B2Fu, 0x2AB711D8u, 0xBF92000Au, 0x95AFC10Au}, 1, KWUUID()},
    {75, "QVChannelEnumInterpMode_Factory", "QVChannelFactory",
     KWUUID{0x5170DE44u, 0x555643F4u, 0xABBB0CEFu, 0xFE5A34E5u}, KWUUID{0x558F10B4u, 0xA1C011D7u, 0x99890003u, 0x9389B702u}, 1, KWUUID()},
    {76, "QVChannelEnumRetime_Factory", "QVChannelFactory",
     KWUUID{0x01D44477u, 0xF47B4E52u, 0x9C34B7C6u, 0x2188D293u}, KWUUID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u}, 1, KWUUID()},
    {77, "QVChanTrackerMixedRefWithPicker_Factory", "QVChannelFactory",
     KWUUID{0x41623209u, 0xBB7048A3u, 0x9A9022B2u, 0xFFACADDBu}, KWUUID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u}, 1, KWUUID()},
    {78, "QVChanAudioTrackRefWithPicker_Factory", "QVChannelFactory",
     KWUUID{0x1E68DED2u, 0x4A54435Du, 0x91512122u, 0x717C74B5u}, KWUUID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u}, 1, KWUUID()},
    {79, "QVChanCameraRefWithPicker_Factory", "QVChannelFactory",
     KWUUID{0x32623A65u, 0xD31F4804u, 0xAA50145Cu, 0xF39CC680u}, KWUUID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u}, 1, KWUUID()},
    {80, "QVChanFootageRefWithPicker_Factory", "QVChannelFactory",
     KWUUID{0x046E7C74u, 0xFD734809u, 0x885D35E9u, 0x9AC9EEB2u}, KWUUID{0x9859CB2Bu, 0x80864E1Fu, 0xAFCE618Du, 0x25BC2377u}, 1, KWUUID()},
    {81, "QVChannelShape_Factory", "QVChannelFactory",
     KWUUID{0x05A130FBu, 0x627E11D8u, 0xAFFE000Au, 0x95A6EEFAu}, KWUUID{0x724E1DD9u, 0xDF92476Eu, 0xB39A5BDAu, 0xFAA94DA0u}, 1, KWUUID()},
    {82, "QVChanObjectRefWithPicker_Factory", "QVChannelFactory",
     KWUUID{0x9859CB2Bu, 0x80864E1Fu, 0xAFCE618Du, 0x25BC2377u}, KWUUID{0x9849F8AAu, 0xA6B311D8u, 0xBA60000Au, 0x95B0025Au}, 1, KWUUID()},
    {83, "QVChanRotoshapeRefWithPicker_Factory", "QVChannelFactory",
     KWUUID{0x96F143FAu, 0x0B3E4010u, 0xB5936A96u, 0x6DB77A1Au}, KWUUID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u}, 1, KWUUID()},
    {84, "QVChanShapeMaskRefWithPicker_Factory", "QVChannelFactory",
     KWUUID{0xF5A70C57u, 0x9FCF4AACu, 0xAA4B91EEu, 0xC90EA3E8u}, KWUUID{0x9859CB2Bu, 0x80864E1Fu, 0xAFCE618Du, 0x25BC2377u}, 1, KWUUID()},
    {85, "QVChanSceneNodeRefWithPicker_Factory", "QVChannelFactory",
     KWUUID{0x80197473u, 0x073B49D8u, 0x90DD56F0u, 0xA58F977Au}, KWUUID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u}, 1, KWUUID()},
    {86, "QVChannelEnumLayer_Factory", "QVChannelFactory",
     KWUUID{0x3DB47782u, 0x81AE4032u, 0x9933A4F5u, 0x2D893282u}, KWUUID{0xF112CFDEu, 0x0D7611D7u, 0x83C80003u, 0x93670732u}, 1, KWUUID()},
    {87, "QVChannelEnumDimension_Factory", "QVChannelFactory",
     KWUUID{0x0A1B693Au, 0x74B54211u, 0x84853480u, 0xD22903F9u}, KWUUID{0x558F10B4u, 0xA1C011D7u, 0x99890003u, 0x9389B702u}, 1, KWUUID()},
    {88, "QVChannelEnumWithList_Factory", "QVChannelFactory",
     KWUUID{0xA4C383CDu, 0xA4BF4F37u, 0xB3B94FCCu, 0x9B9FEE79u}, KWUUID{0x558F10B4u, 0xA1C011D7u, 0x99890003u, 0x9389B702u}, 1, KWUUID()},
    {89, "QVMaterialLayersFolder_Factory", "QVChannelFactory",
     KWUUID{0xFCA4A883u, 0x80DF4DABu, 0x943A0962u, 0xBDB1AE75u}, KWUUID{0x46C844A8u, 0x13D311D8u, 0xA438000Au, 0x95AF9F7Eu}, 1, KWUUID()},
    {90, "QVMaterialDiffuseLayer_Factory", "QVChannelFactory",
     KWUUID{0x564E9DB8u, 0x95F04598u, 0x81589BB7u, 0x7993BCA1u}, KWUUID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u}, 1, KWUUID()},
    {91, "QVMaterialFinishLayer_Factory", "QVChannelFactory",
     KWUUID{0x14C7A172u, 0xCA7C43EFu, 0xB2850085u, 0x4DE47BB3u}, KWUUID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u}, 1, KWUUID()},
    {92, "QVFolderMaterialProperties_Factory", "QVChannelFactory",
     KWUUID{0x66FC2D2Fu, 0xBB3E4407u, 0x9C8FF0BDu, 0x99C07138u}, KWUUID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u}, 1, KWUUID()},
    {93, "QVMaterialEmissiveLayer_Factory", "QVChannelFactory",
     KWUUID{0xCB5D69C9u, 0xB7B84625u, 0x80C27AD0u, 0xC7BEBBFBu}, KWUUID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u}, 1, KWUUID()},
    {94, "QVMaterialFlatLayer_Factory", "QVChannelFactory",
     KWUUID{0x009FA201u, 0x25344135u, 0x89EC0BEAu, 0xE54EAADDu}, KWUUID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u}, 1, KWUUID()},
    {95, "QVMaterialBumpMapLayer_Factory", "QVChannelFactory",
     KWUUID{0x70F24EA3u, 0x7AB1436Bu, 0x86EDD760u, 0x321E8196u}, KWUUID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u}, 1, KWUUID()},
    {96, "QVMaterialSpecularLayer_Factory", "QVChannelFactory",
     KWUUID{0x906B5663u, 0xADB44530u, 0xB6CA13CCu, 0xBD2B240Eu}, KWUUID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u}, 1, KWUUID()},
    {97, "QVMaterialFresnelLayer_Factory", "QVChannelFactory",
     KWUUID{0x212B559Fu, 0x563E46BFu, 0xBC89ECF9u, 0xF3F365E3u}, KWUUID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u}, 1, KWUUID()},
    {98, "QVMaterialDistressLayer_Factory", "QVChannelFactory",
     KWUUID{0xF39E44A0u, 0x6D584E63u, 0x86A73B76u, 0x95B57B41u}, KWUUID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u}, 1, KWUUID()},
    {99, "QVMaterialPaintLayer_Factory", "QVChannelFactory",
     KWUUID{0xD710FAA3u, 0x45EF4A0Eu, 0xA8C666CCu, 0x5DE3DAABu}, KWUUID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u}, 1, KWUUID()},
    {100, "QVMaterialSubstanceLayer_Factory", "QVChannelFactory",
     KWUUID{0x1C5986A3u, 0x4E9646E0u, 0x8FA8E92Bu, 0x03BA1AAFu}, KWUUID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u}, 1, KWUUID()},
    {101, "QVChannelFont_Factory", "QVChannelFactory",
     KWUUID{0x86C1AF67u, 0xBAE54AE5u, 0xA2CF64C9u, 0x5B8D2A82u}, KWUUID{0x9026A736u, 0x271811D7u, 0xAEB70003u, 0x9366FB58u}, 1, KWUUID()},
    {102, "QVChannelImageWithTransform_Factory", "QVChannelFactory",
     KWUUID{0xA3180410u, 0x58A44DA1u, 0x93534EF4u, 0x676DAC8Au}, KWUUID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u}, 1, KWUUID()},
    {103, "QVChannelStringEnum_Factory", "QVChannelFactory",
     KWUUID{0xD5D40FAAu, 0xC49E42AAu, 0xA020FFB9u, 0x1B6E485Au}, KWUUID{0x558F10B4u, 0xA1C011D7u, 0x99890003u, 0x9389B702u}, 1, KWUUID()},
    {104, "QVChannelMaterialLayerMap_Factory", "QVChannelFactory",
     KWUUID{0xD43807A6u, 0xC3DA4765u, 0xA657E517u, 0x66C5849Fu}, KWUUID{0xFF72F558u, 0x29E211D8u, 0xAA42000Au, 0x95AFC10Au}, 1, KWUUID()},
    {105, "QVChannelMaterialMapTransform_Factory", "QVChannelFactory",
     KWUUID{0xD93A6193u, 0xC3344CE7u, 0xB6CC0AA8u, 0x293E8C87u}, KWUUID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u}, 1, KWUUID()},
    {106, "QVLayeredMaterialSequenceFolder_Factory", "QVChannelFactory",
     KWUUID{0x03CE4D4Fu, 0x0EA74B3Bu, 0x9AF072A0u, 0xE4A61AB7u}, KWUUID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u}, 1, KWUUID()},
    {107, "QVMaterialLayerSequenceFolder_Factory", "QVChannelFactory",
     KWUUID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u}, KWUUID{0xE7BF3809u, 0x229011D7u, 0x98E50003u, 0x9389B702u}, 1, KWUUID()},
    {108, "QVMaterialDiffuseLayerSequenceFolder_Factory", "QVChannelFactory",
     KWUUID{0xCC9ABF40u, 0x78A1433Cu, 0x9CB2B55Cu, 0x0214EC42u}, KWUUID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u}, 1, KWUUID()},
    {109, "QVMaterialSpecularLayerSequenceFolder_Factory", "QVChannelFactory",
     KWUUID{0x8D1DE1B8u, 0x334840E8u, 0x942B8BF9u, 0x448B5F1Du}, KWUUID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u}, 1, KWUUID()},
    {110, "QVMaterialEmissiveLayerSequenceFolder_Factory", "QVChannelFactory",
     KWUUID{0x3A57634Cu, 0xA0364634u, 0xAC5BFF96u, 0x88A3F818u}, KWUUID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u}, 1, KWUUID()},
    {111, "QVMaterialBumpMapLayerSequenceFolder_Factory", "QVChannelFactory",
     KWUUID{0xF6FD9187u, 0x7FE743BFu, 0xA297573Bu, 0x59F7381Bu}, KWUUID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u}, 1, KWUUID()},
    {112, "QVMaterialFresnelLayerSequenceFolder_Factory", "QVChannelFactory",
     KWUUID{0x047BF83Bu, 0x7513420Cu, 0x9A72CD95u, 0x0BFF19BEu}, KWUUID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u}, 1, KWUUID()},
    {113, "QVMaterialSubstanceLayerSequenceFolder_Factory", "QVChannelFactory",
     KWUUID{0xF4C2C6EFu, 0x713F4A18u, 0xAE987242u, 0xC8B7F619u}, KWUUID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u}, 1, KWUUID()},
    {114, "QVMaterialPaintLayerSequenceFolder_Factory", "QVChannelFactory",
     KWUUID{0x7F795E40u, 0xDE944C7Fu, 0x9E3642C6u, 0xCBD732BAu}, KWUUID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u}, 1, KWUUID()},
    {115, "QVMaterialFinishLayerSequenceFolder_Factory", "QVChannelFactory",
     KWUUID{0x754AE148u, 0x16FE487Cu, 0xBB4BE00Eu, 0x503F3589u}, KWUUID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u}, 1, KWUUID()},
    {116, "QVMaterialDistressLayerSequenceFolder_Factory", "QVChannelFactory",
     KWUUID{0xFC639F7Bu, 0xD58E447Au, 0x9169BD63u, 0xBFECCE96u}, KWUUID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u}, 1, KWUUID()},
    {117, "QVMaterialEmitLayerSequenceFolder_Factory", "QVChannelFactory",
     KWUUID{0xF538FAE7u, 0x07F34245u, 0xBC048D19u, 0x646B0000u}, KWUUID{0x4A3B94F3u, 0xC0D34C7Eu, 0xADCE5671u, 0x404AD0E9u}, 1, KWUUID()},
    {118, "QVChannelMaterialMapScale_Factory", "QVChannelFactory",
     KWUUID{0xBC45DC96u, 0xA79F4B0Eu, 0x8007BC39u, 0x8ABFA24Fu}, KWUUID{0xB5736F35u, 0x28F111D7u, 0xBD190003u, 0x9389B702u}, 1, KWUUID()},
    {119, "QVChannelMaterialRoot_Factory", "QVChannelFactory",
     KWUUID{0x41EEBC51u, 0xC67441B5u, 0xB04CA9DFu, 0xAB353AB9u}, KWUUID{0x3C902211u, 0x446511D7u, 0x887B0003u, 0x9366FB58u}, 1, KWUUID()},
    {120, "QVChannelRetimeFrame_Factory", "QVChannelFactory",
     KWUUID{0x84CC00C6u, 0xEA284537u, 0x995C8D5Eu, 0xCBE22A98u}, KWUUID{0xFDC1944Bu, 0x229111D7u, 0xB1C30003u, 0x9389B702u}, 1, KWUUID()},
};

// The count constant is declared outside this source, so adding or removing a row also means
// changing that constant, or the build stops; as the table stands it has to be 120. A new factory
// takes four edits in step: its header among the includes, its row, the count and its registration
// call below. The call is the one that no assertion demands: a row without it would compile and be
// listed by QVBuiltInFactoryRows, yet stay unregistered.
static_assert(std::size(kRows) == kQVBuiltInFactoryCount);

// True when the first field of each row is the row's position counted from 1. rowNames and the
// registration macro reach a row as kRows[order - 1] without searching, so this numbering is what
// makes the number in a call and the number in a row mean the same factory.
constexpr bool rowsNumberedInOrder()
{
    // The function is constexpr and is used in an assertion, so the loop runs in the compiler and
    // costs nothing at start-up.
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        // The index counts from 0 and the rows from 1: QVChannelEnumInterpMode_Factory sits at
        // index 74 and must carry 75. Rows inserted in the middle force a renumbering of those
        // after them: a new row 76 put at index 75 passes, but the old row 76 is then at index 76,
        // where 77 is expected, and the check fails there.
        if (kRows[i].order != static_cast<int>(i) + 1)
            return false;
    }
    return true;
}
// Complements the count check, which sees only a missing or surplus row. If rows 8 and 11 changed
// places the size would still be 120, but index 7 would hold order 11 where 8 is expected, and the
// build would stop here.
static_assert(rowsNumberedInOrder());

// Tells whether the row with this number carries this factory name. The order must lie between 1
// and 120. Inside a static_assert an index outside the array is not a constant expression, so a
// call with 0 or 121 stops the build instead of reading beyond the table.
constexpr bool rowNames(int order, std::string_view factoryName)
{
    // Both sides are string views so that the characters are compared; two plain character
    // pointers would be compared by address. The match is exact, so upper and lower case and the
    // _Factory ending count.
    return std::string_view(kRows[order - 1].factoryName) == factoryName;
}

// Makes the factory singleton from its row unless it exists, then adds it
// to the registry (adding a registered factory again changes nothing).
template <class Factory>
void registerFactory(QVFactories& registry, const QVFactoryRow& row)
{
    // An instance that exists already keeps the identifiers it was made with, and the row is not
    // read again. Registering into a second registry therefore adds the same object there, so
    // registries filled through this function share their factories.
    if (!Factory::_instance) {
        // Only a factory class that can be built from four arguments receives the row's applies-to
        // identifier; for the others that field has no effect. It has to be if constexpr: the
        // branch not taken is discarded for the class at hand, so no class needs both
        // constructors. A class that offers both forms is built with four arguments. The trait
        // also answers false for a constructor that is not public, in which case the
        // three-argument form is tried and the applies-to identifier is left out.
        if constexpr (std::is_constructible_v<Factory, const KWUUID&, const KWUUID&, std::uint32_t, const KWUUID&>)
            Factory::_instance = new Factory(row.classID, row.parentID, row.hidden, row.appliesTo);
        else
            Factory::_instance = new Factory(row.classID, row.parentID, row.hidden);
    }
    // Stands outside the condition so that a factory made earlier, by this function or by other
    // code, still reaches a registry that lacks it.
    registry.addFactory(Factory::_instance);
}

} // namespace

// Registers the factory class of one row; the compiler checks that the calls
// follow the table.
#define QV_REGISTER(order, Factory)                                                                \
    static_assert(rowNames(order, #Factory), "registration out of table order");                    \
    registerFactory<Factory>(registry, kRows[(order) - 1])

// The table is local to this source, and this is how other code reads it, for instance to look up
// a class's parent or hidden flag. It makes no factory and registers none, so it can be called
// before registerBuiltInFactories.
std::span<const QVFactoryRow> QVBuiltInFactoryRows()
{
    // The span refers to the table itself, with no copy made. The table has static storage, so the
    // view stays valid for the whole run, and its rows are const, so a caller cannot change what
    // registration will use.
    return kRows;
}

// Hands the registry the factories in table order, from row 1 to row 120. A loop over the rows
// could not do this: the template needs the C++ class at compile time, while a row holds its name
// only as text. The assertions tie the number in each line to the name in the same line, but do
// not compare one line with the next, so two whole lines that changed places would still compile;
// the ascending order is kept by hand.
void registerBuiltInFactories(QVFactories& registry)
{
    // The macro expands to two statements, an assertion and a call, with no braces round them, so
    // under an if without braces only the first would belong to the if. It also relies on the name
    // registry being in scope, here the function's parameter. Order 1 selects kRows[0]. Its row
    // has no parent, which makes it the top of the scene-node tree.
    QV_REGISTER(1, QVSceneNode_Factory);
    // Identifiers are repeated as literals wherever a row refers to another, so changing one means
    // changing its copies too. This row's 73A3157D is the parent in rows 3, 16 and 17 and the
    // applies-to identifier in rows 20, 23, 24, 27, 28, 29 and 38. The assertions compare numbers
    // and names, not identifiers, so a forgotten copy would still compile.
    QV_REGISTER(2, QVTransformNode_Factory);
    // Rows 1 to 3 form a chain: row 3 names row 2 as parent and row 2 names row 1. All three are
    // hidden and carry the plain kind QVFactory. Following the parents of a row of kind
    // QVSceneNodeFactory always ends at row 1, though not always by way of this row.
    QV_REGISTER(3, QVElement_Factory);
    // First row with the hidden flag at 0. It hangs directly from row 1, and rows 13 and 14 hang
    // from it.
    QV_REGISTER(4, QVAudioTrackBase_Factory);
    // This row's identifier serves in two columns: as the parent of row 6, and as the applies-to
    // identifier of rows 21 and 22.
    QV_REGISTER(5, QVRotoshape_Factory);
    QV_REGISTER(6, QVRotoMask_Factory);
    QV_REGISTER(7, QVFootage_Factory);
    // The parent of this row, 44DA0700, is the class identifier of row 11, three lines further
    // down. The same happens with row 22, whose parent is row 25, and row 80, whose parent is row
    // 82. With a registry that starts empty, these three are added before their parents, so a
    // parent identifier can be relied on to lead to a registered factory only after the whole
    // function has run.
    QV_REGISTER(8, QVLayer_Factory);
    QV_REGISTER(9, QVFootageLayer_Factory);
    QV_REGISTER(10, QVAudioLayer_Factory);
    // Closes the gap left by row 8. From there the parents now lead through rows 11, 3 and 2 to
    // row 1.
    QV_REGISTER(11, QVGroup_Factory);
    QV_REGISTER(12, QVImageElement_Factory);
    // Rows 13 and 14 reach row 1 through row 4 alone. They never pass rows 2 or 3, the two
    // identifiers that many behaviour rows give as what they apply to.
    QV_REGISTER(13, QVAudioMasterTrack_Factory);
    QV_REGISTER(14, QVAudioTrack_Factory);
    QV_REGISTER(15, QVImageMask_Factory);
    // Rows 16 and 17 hang from row 2 and not from row 3. The difference counts when applies-to
    // identifiers are compared with the tree: row 20 names row 2, which is above these two, while
    // row 25 names row 3, which is not.
    QV_REGISTER(16, QVCamera_Factory);
    QV_REGISTER(17, QVLight_Factory);
    // Starts a second tree, separate from the scene nodes: a hidden row of plain kind with no
    // parent. Rows 19 to 31, 35, 37 and 38 lead up to it, directly or through rows 20, 23, 25 and
    // 26.
    QV_REGISTER(18, QVBehavior_Factory);
    // First row with its applies-to field filled in; it names row 1, the top of the scene-node
    // tree. The value gets to the factory only if the class accepts the fourth constructor
    // argument.
    QV_REGISTER(19, QVNULLBehavior_Factory);
    // Rows 23, 24, 27 and 28 hang from this row and row 29 hangs from row 23. All five repeat its
    // applies-to identifier, that of row 2. registerFactory does not look at the parent row for
    // it, so a change made here alone would not reach them.
    QV_REGISTER(20, QVSimulationBehavior_Factory);
    QV_REGISTER(21, QVShapeBehavior_Factory);
    // A child can apply to less than its parent does. This row names row 5 as what it applies to,
    // while its parent, row 25, names row 3, and row 5 lies below row 3 in the scene-node tree. It
    // is also the first behaviour row with the hidden flag at 0, although its parent is hidden.
    QV_REGISTER(22, QVWriteOnBehavior_Factory);
    QV_REGISTER(23, QVReflexiveBehavior_Factory);
    QV_REGISTER(24, QVTransitiveBehavior_Factory);
    // Parent of rows 22, 26, 31 and 38, so its class identifier appears in four other rows, one of
    // them earlier in the table.
    QV_REGISTER(25, QVChannelBehavior_Factory);
    // Parent of the three rows of kind QVChannelBehaviorFactory: 30, 35 and 37.
    QV_REGISTER(26, QVSingleChannelBehavior_Factory);
    QV_REGISTER(27, QVMotionToForcesBehavior_Factory);
    QV_REGISTER(28, QVSimSystemMoToFoBehavior_Factory);
    // Hangs from row 23 and not directly from row 20 as rows 27 and 28 do; its parents lead
    // through rows 23 and 20 to row 18.
    QV_REGISTER(29, QVCollisionBehavior_Factory);
    // Rows 30, 35 and 37 leave the applies-to field at its default, whereas the rows of kind
    // QVBehaviorFactory all fill it in. Of the three only row 35 is hidden.
    QV_REGISTER(30, QVAudioBehavior_Factory);
    QV_REGISTER(31, QVRetimingBehavior_Factory);
    QV_REGISTER(32, QVRig_Factory);
    QV_REGISTER(33, QVRigWidget_Factory);
    // Hangs from row 33, the line above, while row 33 itself hangs directly from row 1.
    QV_REGISTER(34, QVRigWidgetAspectRatio_Factory);
    QV_REGISTER(35, QVRigBehavior_Factory);
    QV_REGISTER(36, QVProjectNode_Factory);
    QV_REGISTER(37, QVLinkBehavior_Factory);
    // The opposite case to row 22: this row applies to row 2, which is above row 3, the one its
    // parent row 25 names. An applies-to identifier therefore has to be read from the row itself
    // and cannot be worked out from the parent.
    QV_REGISTER(38, QVMotionPathBehavior_Factory);
    // Nine rows depend on this one: 40, 44, 47 and 48 directly, 41, 42 and 54 through row 40, and
    // 45 and 46 through row 44. Giving it another parent would move all of them in the tree.
    QV_REGISTER(39, QVImageGenerator_Factory);
    QV_REGISTER(40, QVFxGenerator_Factory);
    QV_REGISTER(41, QVGradientGenerator_Factory);
    QV_REGISTER(42, QVCIPluginGenerator_Factory);
    // Stands among the rows below row 39 but is not one of them: its parent is row 3. Position in
    // the table says nothing about parentage.
    QV_REGISTER(43, QVCloneGenerator_Factory);
    QV_REGISTER(44, QVSolid_Factory);
    // Rows 45 and 46 are among the deepest scene-node rows: their parents lead through rows 44,
    // 39, 3 and 2 to row 1, five steps in all.
    QV_REGISTER(45, QVSphere_Factory);
    QV_REGISTER(46, QVPolyhedron_Factory);
    QV_REGISTER(47, QVImageEnvironment_Factory);
    // The only row of kind QVSceneNodeFactory whose hidden flag is 1. Row 47 has the same kind and
    // the same parent but carries 0, so the flag follows from neither and must be set for each
    // row.
    QV_REGISTER(48, QVGradientEnvironment_Factory);
    // Starts the effect tree. This row has the plain kind QVFactory; row 50 hangs from it with the
    // kind QVEffectFactory, and rows 51 to 53 hang from row 50.
    QV_REGISTER(49, QVEffect_Factory);
    QV_REGISTER(50, QVFxFilter_Factory);
    // The only effect row with the hidden flag at 0. Its parent, row 50, is hidden, which shows
    // that the flag does not pass down from parent to child.
    QV_REGISTER(51, QVPrimatteRT_Factory);
    QV_REGISTER(52, QVCIPluginEffect_Factory);
    QV_REGISTER(53, QVCrystineReplacementEffect_Factory);
    // Follows an effect row with a similar name but belongs to the scene nodes: its kind is
    // QVSceneNodeFactory and its parent is row 40. From there the parents lead through rows 39, 3
    // and 2 to row 1, and never to row 49.
    QV_REGISTER(54, QVCrystineReplacementGenerator_Factory);
    // Rows 55 and 56 make a tree of their own, and so do rows 57 and 58. In both, a hidden parent
    // of plain kind has a single child of a narrower kind with the flag at 0.
    QV_REGISTER(55, QVStyle_Factory);
    QV_REGISTER(56, QVRotoshapeStyle_Factory);
    QV_REGISTER(57, QVMaterial_Factory);
    QV_REGISTER(58, QVLayeredMaterial_Factory);
    // From here to row 120 the rows all have the kind QVChannelFactory and the hidden flag at 1,
    // 62 rows in all. This is also the first row whose parent, F112CFDE, is not itself a row. Nine
    // such parents occur among the channel rows, so code that walks up the table must be ready for
    // a parent identifier that it does not find there. Rows 1 to 58 have no such case.
    QV_REGISTER(59, QVChanObjectManipRef_Factory);
    QV_REGISTER(60, QVChanSceneNodeRef_Factory);
    QV_REGISTER(61, QVChanElementRef_Factory);
    QV_REGISTER(62, QVChanFootageRef_Factory);
    QV_REGISTER(63, QVChanTransformNodeRef_Factory);
    QV_REGISTER(64, QVChanImageNodeRef_Factory);
    // Hangs from row 60 and is in turn the parent of row 73, while its neighbours 61 to 64 and 66
    // all name F112CFDE directly.
    QV_REGISTER(65, QVChanElementOrFootageRef_Factory);
    QV_REGISTER(66, QVChanRotoshapeRef_Factory);
    // Parent of row 104, so its class identifier is needed again 37 rows later.
    QV_REGISTER(67, QVChannelImageWithOptions_Factory);
    QV_REGISTER(68, QVChannelBlendMode_Factory);
    QV_REGISTER(69, QVChannelAffectedNodes_Factory);
    // Parent of rows 71 and 72 and, much further down, of row 119. A change of its class
    // identifier must be carried into all three.
    QV_REGISTER(70, QVChannelObjectRoot_Factory);
    QV_REGISTER(71, QVChannelSceneNode_Factory);
    QV_REGISTER(72, QVChannelBehaviorRoot_Factory);
    QV_REGISTER(73, QVChannelMoveableImage_Factory);
    // End of the longest chain among the channel rows: the parents lead through rows 73, 65 and 60
    // to row 59, and from there out of the table.
    QV_REGISTER(74, QVChannelImageForImageWithOptions_Factory);
    // The interpolation-mode enumeration's factory belongs to the channel
    // library, which makes it (with this row's identifiers) on first request.
    static_assert(rowNames(75, "QVChannelEnumInterpMode_Factory"), "registration out of table order");
    // The macro is not used here because it would make the object from the row. Nothing in this
    // statement reads the row's identifiers, so an edit to row 75 would change what
    // QVBuiltInFactoryRows reports but not the factory itself. The name is therefore asserted by
    // hand, to keep this line tied to its number as the others are.
    registry.addFactory(QVChannelEnumInterpMode_Factory::getInstance());
    // The parent here is F112CFDE, as in row 86, and not 558F10B4, which rows 68, 75, 87, 88 and
    // 103 share. Enum in the name does not settle the parent.
    QV_REGISTER(76, QVChannelEnumRetime_Factory);
    QV_REGISTER(77, QVChanTrackerMixedRefWithPicker_Factory);
    QV_REGISTER(78, QVChanAudioTrackRefWithPicker_Factory);
    QV_REGISTER(79, QVChanCameraRefWithPicker_Factory);
    // The last of the three rows that are registered before their parent: 9859CB2B is the class
    // identifier of row 82, two lines below.
    QV_REGISTER(80, QVChanFootageRefWithPicker_Factory);
    QV_REGISTER(81, QVChannelShape_Factory);
    // Of the other rows with WithPicker in their name only 80 and 84 hang from this one. Rows 77,
    // 78, 79, 83 and 85 name F112CFDE as their parent, while this row itself hangs from row 59.
    QV_REGISTER(82, QVChanObjectRefWithPicker_Factory);
    QV_REGISTER(83, QVChanRotoshapeRefWithPicker_Factory);
    QV_REGISTER(84, QVChanShapeMaskRefWithPicker_Factory);
    QV_REGISTER(85, QVChanSceneNodeRefWithPicker_Factory);
    QV_REGISTER(86, QVChannelEnumLayer_Factory);
    QV_REGISTER(87, QVChannelEnumDimension_Factory);
    QV_REGISTER(88, QVChannelEnumWithList_Factory);
    // The only row with the parent 46C844A8. It is not the parent of the layer rows that follow;
    // those name E7BF3809.
    QV_REGISTER(89, QVMaterialLayersFolder_Factory);
    // Rows 90 to 100 agree in kind, parent and hidden flag and differ only in name and class
    // identifier. A row copied from one of them as a start for a new one needs a class identifier
    // of its own, and the assertions do not check that it has been changed.
    QV_REGISTER(90, QVMaterialDiffuseLayer_Factory);
    QV_REGISTER(91, QVMaterialFinishLayer_Factory);
    QV_REGISTER(92, QVFolderMaterialProperties_Factory);
    QV_REGISTER(93, QVMaterialEmissiveLayer_Factory);
    QV_REGISTER(94, QVMaterialFlatLayer_Factory);
    QV_REGISTER(95, QVMaterialBumpMapLayer_Factory);
    QV_REGISTER(96, QVMaterialSpecularLayer_Factory);
    QV_REGISTER(97, QVMaterialFresnelLayer_Factory);
    QV_REGISTER(98, QVMaterialDistressLayer_Factory);
    QV_REGISTER(99, QVMaterialPaintLayer_Factory);
    QV_REGISTER(100, QVMaterialSubstanceLayer_Factory);
    QV_REGISTER(101, QVChannelFont_Factory);
    QV_REGISTER(102, QVChannelImageWithTransform_Factory);
    QV_REGISTER(103, QVChannelStringEnum_Factory);
    // Hangs from row 67 and so sits one level deeper than rows 102 and 105, which name row 67's
    // own parent, E7BF3809.
    QV_REGISTER(104, QVChannelMaterialLayerMap_Factory);
    QV_REGISTER(105, QVChannelMaterialMapTransform_Factory);
    QV_REGISTER(106, QVLayeredMaterialSequenceFolder_Factory);
    // Parent of the ten rows that follow, 108 to 117. It comes before them, so unlike row 82 with
    // row 80 it is already registered when its children are added.
    QV_REGISTER(107, QVMaterialLayerSequenceFolder_Factory);
    // Rows 108 to 116 each match one of the layer rows 90 to 100 by name but do not keep their
    // order, so no fixed offset leads from one to the other: row 90 goes with row 108, 18 further
    // on, while row 91 goes with row 115, 24 further on.
    QV_REGISTER(108, QVMaterialDiffuseLayerSequenceFolder_Factory);
    QV_REGISTER(109, QVMaterialSpecularLayerSequenceFolder_Factory);
    QV_REGISTER(110, QVMaterialEmissiveLayerSequenceFolder_Factory);
    QV_REGISTER(111, QVMaterialBumpMapLayerSequenceFolder_Factory);
    QV_REGISTER(112, QVMaterialFresnelLayerSequenceFolder_Factory);
    QV_REGISTER(113, QVMaterialSubstanceLayerSequenceFolder_Factory);
    QV_REGISTER(114, QVMaterialPaintLayerSequenceFolder_Factory);
    QV_REGISTER(115, QVMaterialFinishLayerSequenceFolder_Factory);
    QV_REGISTER(116, QVMaterialDistressLayerSequenceFolder_Factory);
    // Has no layer row of the same name among rows 90 to 100; Emissive, in rows 93 and 110, is a
    // separate pair. In return, rows 92 and 94 have no sequence folder row.
    QV_REGISTER(117, QVMaterialEmitLayerSequenceFolder_Factory);
    QV_REGISTER(118, QVChannelMaterialMapScale_Factory);
    // Hangs from row 70, as rows 71 and 72 do, and not from one of the material rows around it.
    QV_REGISTER(119, QVChannelMaterialRoot_Factory);
    // Uses kRows[119], the last element. A factory added at the end would be order 121 and its
    // call would follow this line; putting it at the end spares the renumbering that an insertion
    // further up would need.
    QV_REGISTER(120, QVChannelRetimeFrame_Factory);
}

#undef QV_REGISTER

// Tries the narrower kinds one after the other and returns the first that fits, so the order of
// the tests is part of the result. It looks at the object's run-time type and not at the table,
// and so also works for factories that have no row. The names returned are string literals: they
// stay valid for the whole run and must not be freed.
const char* QVFactoryKindName(const QVFactory& factory)
{
    // The cast is made on a pointer because a pointer cast that fails gives null, whereas a
    // reference cast would throw. The same holds for the tests below. Each target class must be
    // completely defined for this, which is why the headers of the kinds are included.
    if (dynamic_cast<const QVSceneNodeFactory*>(&factory))
        return "QVSceneNodeFactory";
    // Must stay ahead of the QVBehaviorFactory test: a factory that passes both is to be given the
    // narrower name, the one that rows 30, 35 and 37 carry.
    if (dynamic_cast<const QVChannelBehaviorFactory*>(&factory))
        return "QVChannelBehaviorFactory";
    // Reached only by factories that failed the channel-behaviour test. In the table this is the
    // kind of 13 rows: 19 to 29, 31 and 38.
    if (dynamic_cast<const QVBehaviorFactory*>(&factory))
        return "QVBehaviorFactory";
    // The kind of rows 50 to 53. QVEffectFactory derives from QVFactory, so a factory that fits
    // here would also fit the fallback at the end; that is why the plain name is given last and
    // without a test.
    if (dynamic_cast<const QVEffectFactory*>(&factory))
        return "QVEffectFactory";
    // In the table only row 56 has this kind. Row 55, its parent, is listed as a plain QVFactory.
    if (dynamic_cast<const QVStyleFactory*>(&factory))
        return "QVStyleFactory";
    // In the table only row 58 has this kind; its parent, row 57, is again listed as plain.
    if (dynamic_cast<const QVMaterialFactory*>(&factory))
        return "QVMaterialFactory";
    // The largest kind in the table, with the 62 rows from 59 to 120. Such a factory goes through
    // the six tests above before it gets here.
    if (dynamic_cast<const QVChannelFactory*>(&factory))
        return "QVChannelFactory";
    // Fallback for a factory that belongs to none of the seven kinds. The table lists seven rows
    // as plain QVFactory: 1, 2, 3, 18, 49, 55 and 57. A new kind needs its own test above this
    // line, or its factories would be reported under this name.
    return "QVFactory";
}
