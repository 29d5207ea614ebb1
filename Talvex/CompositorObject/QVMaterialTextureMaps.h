#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/MaterialTextureTransformer.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>

#include <Vantrix/Shading/YDTexture.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWRect.h>

#include <array>
#include <cstdint>
#include <vector>

class QVChannelGradientWithTransform;
class QVMaterialBumpIF;
class QVChannelMaterialLayerMap;
class VxLayeredMaterial;
class VxMaterial;
class VxMaterialLayer;
class VxMaterialLayerUniform;

/// Binds a map's image to a sampler of the renderer material being built:
/// the image node the map points at, at the frame the map shows, as an image
/// source the renderer makes the texture from, with the map's placement
/// matrix in `uniform` and the sampler's settings (placement, inversion,
/// wrap mode, basis, transparency check). A map without an image, or one
/// whose image is the material's own object or depends on it (it would
/// render itself), leaves the sampler unplaced.
QV_EXPORT void AddTextureToMaterial(QVMaterialLayerBase::LayeredMaterialInfo& info, QVChannelMaterialLayerMap& map,
                                    QVChannelMaterialMapTransform* sharedTransform, VxMaterialLayerUniform& record,
                                    Tintwork::Sampler2D& sampler, Tintwork::Uniform& uniform,
                                    const KWMatrix44Tmpl<double>& placement, Tintwork::TextureTransformBasis basis,
                                    CheckTrans check);

/// Binds the bump image of the layer to the renderer layer `layerID`, with
/// the strength as "bumpMapGain": for the multiply operator to "textureMap";
/// otherwise as bumps (read as heights when the bump type is 0) to "bumpMap"
/// (bump kind 1), or at render qualities 6 and 7 to both LEAN maps
/// "bumpMapLean1" and "bumpMapLean2" (kinds 2 and 3).
/// @throws KWNullPointerException without a renderer material.
QV_EXPORT void AddBumpTextureToMaterial(QVMaterialLayerBase::LayeredMaterialInfo& info, const QVMaterialBumpIF* layer,
                                        int layerID, const KWMatrix44Tmpl<double>& placement,
                                        Tintwork::TextureTransformBasis basis, CheckTrans check, double strength);

/// Binds the texture of a gradient channel: a 256-sample strip for a linear
/// gradient, a 1024 × 1024 image for a radial one (drawn at radius min(L,
/// 512)), with the gradient's placement matrix in `uniform`. The textures are
/// made in the drawing context on first use and shared by equal keys.
QV_EXPORT void AddGradientToMaterial(const CMTime& time, VxMaterial* material, Tintwork::Sampler2D& sampler,
                                     Tintwork::Uniform& uniform, QVChannelGradientWithTransform& gradient,
                                     const KWRect<double>& bounds, double extrusionDepth, CheckTrans check,
                                     const KWColorSpaceHandle& workingSpace, float blendingGamma);

/// Binds the 2048 × 16 noise table of the amount (one texture per amount).
QV_EXPORT void Add1DNoiseToMaterial(VxMaterial* material, QVChannelMaterialMapTransform* transform,
                                    QVChannelMaterialMapTransform* sharedTransform, float amount,
                                    Tintwork::Sampler2D& sampler, Tintwork::Uniform& uniform,
                                    const KWMatrix44Tmpl<double>& placement, Tintwork::TextureTransformBasis basis);

/// Inserts the layer directly below the topmost run of bump-affected layers
/// of one source (at the bottom when no layer is affected).
QV_EXPORT void QVInsertLayerBelowGroupAffectedByBump(VxLayeredMaterial& material,
                                                     const KWPtr<VxMaterialLayer>& layer);

/// The linear gradient's placement matrix: start to u = 0, end to u = 1
/// (unscaled when they meet); with placement mode 1, T(1, 0) · S(1/depth, 1)
/// (depth below 1e-7 taken as 1). Sets quarterTurn for placement mode 1.
QV_EXPORT KWMatrix44Tmpl<double> QVLinearGradientMatrix(double sx, double sy, double ex, double ey,
                                                        int placementMode, double extrusionDepth, bool& quarterTurn);
/// The radius a radial gradient of length L is drawn with, and the factor
/// k of its placement.
QV_EXPORT double QVRadialGradientRadius(double length);
QV_EXPORT double QVRadialGradientFactor(double length);
/// The noise table of the amount: 2048 × 16 RGBA floats, row after row.
QV_EXPORT std::vector<float> QVMakeNoiseTable(float amount);
/// The radial gradient image of 256 RGBA samples drawn at the radius around
/// the centre of a size × size image, RGBA floats row after row.
QV_EXPORT std::vector<float> QVMakeRadialGradientImage(const std::vector<float>& samples, double radius, int size);
