#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>

class QVMaterialFresnelIF;
class QVMaterialGenericSubstanceIF;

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
