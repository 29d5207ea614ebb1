#pragma once

#include <Vantrix/VxMaterial.h>
#include <Vantrix/Shading/VxMaterialLayer.h>

#include <kernwell/KWPtr.h>
#include <kernwell/KWVector3.h>

#include <iosfwd>

struct SurfaceProperties;
#include <vector>

/// The material of solid objects: a stack of layers (bottom first) whose
/// parameters are uniform values of the material (see VxMaterial), the
/// environment shared by its layers, and the switches the solid renderer
/// flips for multipass rendering. Every setting that changes the program
/// enters getHash.
class VX_EXPORT VxLayeredMaterial : public VxMaterial {
public:
    VxLayeredMaterial();
    ~VxLayeredMaterial() override;

    // --- Stack ---------------------------------------------------------------------

    /// Puts the layer on top; its ID becomes the layer count before it entered.
    /// @throws KWNullPointerException for no layer.
    void appendLayer(const KWPtr<VxMaterialLayer>& layer);
    /// Inserts the layer before position index (0 the bottom, the count the
    /// top); its ID becomes the layer count before it entered, the next free
    /// number. @throws KWNullPointerException for no layer,
    /// KWBadIndexException for an index outside 0 to the count.
    void insertLayer(int index, const KWPtr<VxMaterialLayer>& layer);
    /// The layer at the position, or null outside the stack.
    KWPtr<VxMaterialLayer> getLayer(int index) const;
    KWPtr<VxMaterialLayer> getTopLayer() const;
    void clearLayers();
    const std::vector<KWPtr<VxMaterialLayer>>& getLayers() const { return layers; }

    // --- Switches ------------------------------------------------------------------

    void setMultipass(bool on) { multipass = on; }
    void setUseEnvironmentMap(bool on) { useEnvironmentMap = on; }
    void setUseDiffuseContributions(bool on) { useDiffuseContributions = on; }
    void setUseSpecularContributions(bool on) { useSpecularContributions = on; }
    void setDiffuseAlphaOnly(bool on) { diffuseAlphaOnly = on; }
    /// Stores the flag and hands it to every layer.
    void setUnlimitedSamplers(bool on);
    void setErrorState() { errorState = true; }
    bool getErrorState() const { return errorState; }

    // --- Queries -------------------------------------------------------------------

    /// Whether a texture is bound to the sharp specular or the diffuse
    /// environment cube map or gradient.
    bool usesEnvironmentMap() const;
    /// The samplers with a texture bound: the four environment cube maps and
    /// nine samplers of each layer position's uniform record.
    int getAllSamplersInUse();
    /// True for an empty stack; else what the layers decide, bottom first,
    /// starting from not opaque.
    bool isOpaque(const VxTextureEvaluator* evaluator) const override;
    /// Per position: the layer's hash, its ID (the program reads the
    /// uniforms of that ID) and the attribute hashes of nine samplers of
    /// the position's record; the environment samplers' attributes; the
    /// switches; the working colour space.
    KWHash128 getHash() const override;
    /// One program for the whole stack: the layers shade one surface record
    /// bottom first; the ambient, diffuse and specular terms they leave (as
    /// the contribution switches allow) and the emission give a premultiplied
    /// colour, covered by the clip planes, depth peeling, the near and far
    /// fades, the global and per-object opacity, then passed through the
    /// context's material filters. The program is neither compiled nor linked.
    /// @throws KWNullPointerException for an empty layer or filter entry.
    KWPtr<Tintwork::Program> makeProgram(const VxContext& context) override;
    /// The coverage of the first `planes` clip planes: 1 on the kept side,
    /// 0 beyond, over a one-pixel transition; the constant 1 without planes.
    static Tintwork::VarT<Tintwork::Node> clip(int planes);
    /// 0 at the zero point, 1 at the one point and beyond, linear along the
    /// segment between (measured at the vertex in root space); 1 everywhere
    /// when the points coincide.
    static Tintwork::VarT<Tintwork::Node> clipPlaneFadeAlpha(const Tintwork::VarT<Tintwork::Node>& zero,
                                                             const Tintwork::VarT<Tintwork::Node>& one);
    /// Takes no image-graph nodes: does nothing.
    void setSamplerProperties(const Tintwork::SamplerNode* sampler, const NBRef<NBNode>& node,
                              const KWRect<double>& rect, const KWMatrix44Tmpl<double>& matrix) override;
    /// "Layers:" with each layer, then the base listing.
    void printMaterialDetails(std::ostream& out, int indent) const override;
    /// Each layer's class and whether its ten samplers are in use, on
    /// standard error.
    void debugPrintLayers();

    // --- Environment lighting ------------------------------------------------------
    // Each builds the expression of one look-up of the environment textures;
    // a vec3 unless said otherwise. Glossiness g runs from 0 (rough) to 1.

    /// The specular environment term: vec3(0) with the environment or the
    /// specular contributions off; else the reflection of the view about the
    /// normal, in environment space ("specEnvR"), looked up, colour-corrected
    /// and scaled by the surface's `envIntensity` ("specEnv"). The term is
    /// the same for anisotropic surfaces.
    Tintwork::VarT<Tintwork::Node> sampleSpecEnvironment(const SurfaceProperties& surface, bool anisotropic) const;
    /// The specular environment colour along the environment-space direction,
    /// before colour correction: the three blurs of the cube map (with
    /// unlimited samplers and all three bound), else the sharp cube map,
    /// else the gradients, else black.
    Tintwork::VarT<Tintwork::Node> sampleSpecEnvironment(const SurfaceProperties& surface,
                                                         const Tintwork::VarT<Tintwork::Node>& direction) const;
    /// The sharp, low and high blur cube maps at twice, one less and 4.5 less
    /// than the level of detail, faded into one another.
    Tintwork::VarT<Tintwork::Node> sampleSpecEnvCubeMaps(const SurfaceProperties& surface,
                                                         const Tintwork::VarT<Tintwork::Node>& glossiness,
                                                         const Tintwork::VarT<Tintwork::Node>& direction) const;
    /// One cube map at the level of detail ("cubeColorLod").
    Tintwork::VarT<Tintwork::Node> sampleEnvCubeMapLod(const SurfaceProperties& surface,
                                                       const Tintwork::SamplerCubeLod& sampler,
                                                       const Tintwork::VarT<Tintwork::Node>& glossiness,
                                                       const Tintwork::VarT<Tintwork::Node>& direction) const;
    /// The three gradient images at the latitude-longitude of the direction,
    /// with bias 8·(1 − g), one less and 4.5 less, faded as the cube maps.
    Tintwork::VarT<Tintwork::Node> sampleSpecEnvGradient(const SurfaceProperties& surface,
                                                         const Tintwork::VarT<Tintwork::Node>& glossiness,
                                                         const Tintwork::VarT<Tintwork::Node>& direction) const;
    /// The diffuse environment term: vec3(0) with the environment or the
    /// diffuse contributions off; else the diffuse cube map (or gradient) at
    /// the environment-space normal ("diffEnvR"), colour-corrected and
    /// scaled by `envIntensity` ("diffEnv").
    Tintwork::VarT<Tintwork::Node> sampleDiffEnvironment(const SurfaceProperties& surface) const;
    /// The cube map at the direction with bias 0 ("cubeColor"); g is not read.
    Tintwork::VarT<Tintwork::Node> sampleDiffEnvCubeMap(const SurfaceProperties& surface,
                                                        const Tintwork::SamplerCubeBias& sampler,
                                                        const Tintwork::VarT<Tintwork::Node>& glossiness,
                                                        const Tintwork::VarT<Tintwork::Node>& direction) const;
    /// The diffuse gradient at the direction's latitude-longitude, bias 0.
    Tintwork::VarT<Tintwork::Node> sampleDiffEnvGradient(const SurfaceProperties& surface,
                                                         const Tintwork::VarT<Tintwork::Node>& glossiness,
                                                         const Tintwork::VarT<Tintwork::Node>& direction) const;
    /// Negative channels to 0, times "environmentNormalization", a gamma
    /// change about the mid-grey 0.375 ("environmentGamma"; a black channel
    /// is lifted to 1e-5 first when the gamma is 0 or less), times
    /// "environmentIntensity".
    static Tintwork::VarT<Tintwork::Node> colorCorrectEnvironment(const Tintwork::VarT<Tintwork::Node>& color);
    /// The level of detail of a cube look-up: 8 for a rough surface; for a
    /// glossy one 0 on a flat patch, up to 8·"environmentQuality" where the
    /// direction changes fast between neighbouring pixels.
    static Tintwork::VarT<Tintwork::Node> envCubeMapLevel(const Tintwork::VarT<Tintwork::Node>& glossiness,
                                                          const Tintwork::VarT<Tintwork::Node>& direction);
    /// Whether the sharp specular cube map or gradient is bound.
    bool hasSpecEnvironment() const;
    /// Whether a texture is bound to the sampler (its attributes' used flag).
    bool isSamplerUsed(const Tintwork::Sampler& sampler) const;

    // --- Environment inputs shared by every layered material ------------------------

    static const Tintwork::SamplerCubeLod& textureSpecEnvCubeMap();
    static const Tintwork::SamplerCubeLod& textureSpecEnvCubeMapBlurLow();
    static const Tintwork::SamplerCubeLod& textureSpecEnvCubeMapBlurHigh();
    static const Tintwork::SamplerCubeBias& textureDiffEnvCubeMap();
    static const Tintwork::Sampler2DBias& textureSpecEnvGradient();
    static const Tintwork::Sampler2DBias& textureSpecEnvGradientBlurLow();
    static const Tintwork::Sampler2DBias& textureSpecEnvGradientBlurHigh();
    static const Tintwork::Sampler2DBias& textureDiffEnvGradient();
    static const Tintwork::Uniform& environmentQuality();
    static const Tintwork::Uniform& environmentIntensity();
    static const Tintwork::Uniform& environmentNormalization();
    static const Tintwork::Uniform& environmentMatrix();
    static const Tintwork::Uniform& environmentGamma();
    static const Tintwork::Uniform& environmentSaturation();

    bool useShadows = false;
    /// The object draws for its shadows only.
    bool shadowsOnly = false;
    /// The environment's saturation is corrected (it differs from 100 %).
    bool environmentColorCorrection = false;
    /// The environment's highlights follow the anisotropic surfaces.
    bool environmentAnisotropy = false;
    bool multipass = false;
    bool useEnvironmentMap = true;
    bool useDiffuseContributions = true;
    bool useSpecularContributions = true;
    bool unlimitedSamplers = true;
    bool diffuseAlphaOnly = false;
    KWVector3<bool> jitterAxes{false, false, false};
    bool errorState = false;

private:
    std::vector<KWPtr<VxMaterialLayer>> layers;
};
