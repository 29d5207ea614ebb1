#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>

class KWColor;
class QVMaterialBumpIF;
class QVMaterialFresnelIF;
class QVMaterialGenericSubstanceIF;
class QVMaterialSpecularFinishIF;

/// The renderer layers of the simple layer roles. Each appends one renderer
/// layer to the record's layered material, evaluates the role's channels at
/// the render time (per glyph with the glyph's sequence channels, when the
/// record is built for one) and appends the layer's uniform values. A record
/// without a renderer material raises KWNullPointerException.

/// A lit colour (diffuse layer, blend over): "color", "diffuseIntensity" and
/// "envIntensity" from the two brightness components, "diffuseAlpha".
QV_EXPORT void AppendDiffuseLayerToLayeredMaterial(const QVMaterialGenericSubstanceIF& layer,
                                                   QVMaterialLayerBase::LayeredMaterialInfo& info);
/// An unlit colour (flat layer) with the operator of the flat operator
/// channel (over, multiply, add) and the optional edge effect.
QV_EXPORT void AppendFlatLayerToLayeredMaterial(const QVMaterialGenericSubstanceIF& layer,
                                                QVMaterialLayerBase::LayeredMaterialInfo& info);
/// A Fresnel rim; only where opaque from the third enabled layer of a build
/// on.
QV_EXPORT void AppendFresnelLayerToLayeredMaterial(const QVMaterialFresnelIF& layer,
                                                   QVMaterialLayerBase::LayeredMaterialInfo& info);
/// A highlight (Ward model, the metallic colour model of the metallic type):
/// "specularIntensity", "shininess", "envIntensity", "envShininess", the
/// metallic colour or amount and, with anisotropy on, the grooves' axis,
/// point and grooviness; isotropic otherwise.
QV_EXPORT void AppendSpecularLayerToLayeredMaterial(const QVMaterialSpecularFinishIF& layer,
                                                    QVMaterialLayerBase::LayeredMaterialInfo& info);
/// A relief from the layer's bump image (the renderer's bump layer, its
/// operator from the operator channel: add, replace, multiply) with the gain
/// as "bumpMapGain". With `insertBelowBumpGroups` the renderer layer goes
/// below the topmost run of bump-affected layers instead of on top.
QV_EXPORT void AppendBumpMapLayerToLayeredMaterial(const QVMaterialBumpIF& layer,
                                                   QVMaterialLayerBase::LayeredMaterialInfo& info,
                                                   bool insertBelowBumpGroups);
/// The exact groove axis of a linear anisotropic highlight at angle a
/// (radians): (cos a, sin a, 0), exactly axis-aligned within 1e-7 of the
/// multiples of π/2.
QV_EXPORT KWVector3<double> QVLinearAnisotropicAxis(double angle);

/// The per-glyph factor of a sequence channel: its value for the record's
/// glyph when the record is per glyph and the channel is on, else 1.
QV_EXPORT double QVMaterialSequenceFactor(const QVChannelBase* channel,
                                          const QVMaterialLayerBase::LayeredMaterialInfo& info);
/// The layer colour as the glyph's enabled sequence colour channel changes
/// it (the channel's curve-processing nodes applied to the layer colour), or
/// the layer colour. Writes no channel.
QV_EXPORT KWColor QVMaterialSequenceGlyphColor(const KWColor& layerColor, const QVChannelBase* sequenceColor,
                                               const QVMaterialLayerBase::LayeredMaterialInfo& info);
