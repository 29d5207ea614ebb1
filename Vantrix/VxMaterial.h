#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxSceneObject.h>
#include <Vantrix/Shading/YDNode.h>
#include <Vantrix/Shading/YDTexture.h>

#include <kernwell/KWCache.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWNoLock.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWSpinLock.h>

#include <map>
#include <mutex>
#include <vector>

namespace Tintwork {
class Program;
}
class VxContext;
class VxImageSource;
class VxMaterialSamplerInfo;
class VxTextureCoordinator;
class VxTextureEvaluator;
class VxTextureStoreToken;
class NBNode;
template <class T>
class NBRef;
template <class T>
class KWRect;
namespace Rasterine {
class TextureHandle;
}

/// The three alpha factors of a material; their product is its
/// "globalAlpha" uniform.
struct VX_EXPORT VxMaterialAlpha {
    double first = 1.0;
    double second = 1.0;
    double third = 1.0;
};

/// A surface material of the solid renderer. A material carries the textures
/// its program samples (one sampler info per sampler), the uniform values it
/// uploads before drawing, and, through its subclass, the way its shading
/// program is built. Programs are cached process-wide by the material's
/// hash, the code preference and the render context's hash.
///
/// Materials sit in the scene graph as scene objects; they have no extent
/// and answer no hit in a cast.
class VX_EXPORT VxMaterial : public VxSceneObject {
public:
    /// One entry of the material's uniform list: the uniform (kept alive by
    /// the static or layer uniform that owns it) and its value.
    struct UniformValue {
        const Tintwork::UniformNode* uniform = nullptr;
        Tintwork::Value value;
    };

    /// A program cache key: the 128-bit hash of material, preference and
    /// context.
    struct VX_EXPORT ShaderKey {
        KWHash128 hash;
        /// −1, 0 or 1 as this hash is less than, equal to or greater than the other.
        int compare(const ShaderKey& other) const;
        bool operator<(const ShaderKey& other) const { return compare(other) < 0; }
    };

    using ProgramCache = KWCache<ShaderKey, KWPtr<Tintwork::Program>, KWNoLock>;
    /// How many programs the process keeps.
    static constexpr std::uint64_t kProgramCacheLimit = 1000;

    VxMaterial();
    VxMaterial(const VxMaterial&) = delete;
    VxMaterial& operator=(const VxMaterial&) = delete;
    ~VxMaterial() override;

    // --- Scene object ------------------------------------------------------------

    /// The empty box: every axis [1, −1].
    void localBoundingBox(KWBox<double>& box) const override;
    /// (0, 0, 0, −1): a material has no plane.
    KWVector4<double> plane() const override;
    /// No hit.
    VxRayHit cast(const KWRay3<double>& ray, VxSceneInstance* instance) override;
    /// printMaterial with the parts shown.
    void print(std::ostream& out, int indent) const override;

    // --- What a subclass supplies ------------------------------------------------

    virtual void printMaterial(std::ostream& out, int indent, bool showParts) const;
    /// The uniform values (sorted by layer number) and the textures in use.
    virtual void printMaterialDetails(std::ostream& out, int indent) const;
    /// The bit set (bits 0 to 8) of draw parts that file objects of this material.
    virtual int parts() const { return _parts; }
    virtual void setParts(int parts) { _parts = parts; }
    /// Changes whenever anything that changes the built program changes;
    /// uniform values and textures stay out of it.
    virtual KWHash128 getHash() const = 0;
    /// A new, unlinked program for the context. Called only by getProgram,
    /// under the program lock, on a cache miss.
    virtual KWPtr<Tintwork::Program> makeProgram(const VxContext& context) = 0;
    /// Lets the solid renderer hand an image-graph node as a sampler's
    /// texture. @throws KWUnsupportedOperationException "subclass must implement".
    virtual void setSamplerProperties(const Tintwork::SamplerNode* sampler, const NBRef<NBNode>& node,
                                      const KWRect<double>& rect, const KWMatrix44Tmpl<double>& matrix);
    /// Whether objects of the material draw fully opaque; evaluator (may be
    /// null) answers for the textures bound to its samplers.
    virtual bool isOpaque(const VxTextureEvaluator* evaluator) const = 0;

    // --- Alpha and uniform values ------------------------------------------------

    /// Stores the factors and adds ("globalAlpha", their product).
    void setAlpha(VxMaterialAlpha alpha);
    VxMaterialAlpha getAlpha() const { return _alpha; }

    /// Appends (uniform, value) to the list. The list keeps every entry in
    /// order, also several for one uniform: setUniforms uploads them in list
    /// order, so the last one for a uniform is the one in force.
    void addUniformValue(const Tintwork::Uniform& uniform, const Tintwork::Value& value);
    /// A float scalar.
    void addUniformValue(const Tintwork::Uniform& uniform, double value);
    /// An int scalar.
    void addUniformValue(const Tintwork::Uniform& uniform, int value);
    /// A float vec4.
    void addUniformValue(const Tintwork::Uniform& uniform, double x, double y, double z, double w);
    /// A float mat4.
    void addUniformValue(const Tintwork::Uniform& uniform, const KWMatrix44Tmpl<double>& value);
    bool containsUniform(const Tintwork::Uniform& uniform) const;
    /// The first value recorded for the uniform, or null.
    const Tintwork::Value* get(const Tintwork::Uniform& uniform) const;
    /// Reads the first value for the uniform as doubles into out; out stays
    /// as it was when there is none. Returns whether there was one.
    bool get(const Tintwork::Uniform& uniform, double* out) const;
    /// The last value recorded for the uniform (the one in force when the
    /// material is drawn), or null.
    const Tintwork::Value* getInForce(const Tintwork::Uniform& uniform) const;
    const std::vector<UniformValue>& getUniformValues() const { return uniformValues; }

    // --- Textures ----------------------------------------------------------------

    void setTexture(const Tintwork::Sampler& sampler, const Rasterine::TextureHandle& texture,
                    const KWMatrix44Tmpl<double>& pixelTransform);
    void setTexture(const Tintwork::Sampler& sampler, const VxTextureStoreToken& token, bool transparency,
                    const KWMatrix44Tmpl<double>& pixelTransform);
    void setTexture(const Tintwork::Sampler& sampler, const KWPtr<VxImageSource>& source,
                    const KWColorSpaceHandle& colorSpace, double sourceScale, const KWHash128* sourceHash);
    /// The info of the sampler, made with defaults when missing.
    VxMaterialSamplerInfo* obtainSamplerInfo(const Tintwork::SamplerNode* sampler);
    /// The info of the sampler, or null.
    VxMaterialSamplerInfo* getSamplerInfo(const Tintwork::SamplerNode* sampler) const;
    /// Appends every info in sampler-address order.
    void getSamplerInfos(std::vector<VxMaterialSamplerInfo*>& out) const;

    // --- Programs and drawing ----------------------------------------------------

    /// The shared program of this material for the context and code
    /// preference, built on a miss; not necessarily linked yet.
    KWPtr<Tintwork::Program> getProgram(const VxContext& context, std::int32_t preference);
    /// The cache key getProgram looks up.
    ShaderKey programKey(const VxContext& context, std::int32_t preference) const;
    /// Uploads the uniform values (in list order) into the current GL
    /// context's uniform data and binds each sampler's texture.
    void setUniforms(VxTextureCoordinator* coordinator) const;

    /// The process-wide program cache, made on first use. Callers hold the
    /// program lock.
    static ProgramCache& getProgramCache();
    static void initProgramCache(ProgramCache& cache);
    /// Serialises the program cache and every program build.
    static std::mutex& programLock();
    /// When on, each new program is linked and its GLSL written on standard
    /// error, and its graph dumped into the per-user temporary folder.
    /// Switching it on empties the program cache. Safe from any thread.
    static void setPrintShaders(bool print);
    static bool printShaders();
    /// How many programs this process has built (cache misses of
    /// getProgram), for render statistics. Safe from any thread.
    static std::uint64_t programsBuilt();

    // --- Standard uniforms -------------------------------------------------------
    // One node each for every program, so that a value set for it reaches each.

    static const Tintwork::Uniform& modelMatrix();
    static const Tintwork::Uniform& viewMatrix();
    static const Tintwork::Uniform& rootMatrix();
    static const Tintwork::Uniform& eyePosH();
    static const Tintwork::Uniform& inverseViewMatrix();
    static const Tintwork::Uniform& projectionMatrix();
    static const Tintwork::Uniform& placementMatrix();
    static const Tintwork::Uniform& placementBoundsMatrix();
    static const Tintwork::Uniform& placementJitterX();
    static const Tintwork::Uniform& placementJitterY();
    static const Tintwork::Uniform& placementJitterZ();
    static const Tintwork::Uniform& index();
    /// viewMatrix × modelMatrix.
    static const Tintwork::VarT<Tintwork::Node>& modelViewMatrix();
    /// projectionMatrix × modelViewMatrix.
    static const Tintwork::VarT<Tintwork::Node>& modelViewProjectionMatrix();
    /// transpose(inverse(modelViewMatrix.xyz)).
    static const Tintwork::VarT<Tintwork::Node>& normalMatrix();
    /// The previous peel's depth texture.
    static const Tintwork::Sampler& depthPeel();
    static const Tintwork::Uniform& perObjectTintColor();
    static const Tintwork::Uniform& perObjectOpacity();
    static const Tintwork::Uniform& perObjectRecvShadows();
    static const Tintwork::Uniform& nearFadeZero();
    static const Tintwork::Uniform& nearFadeOne();
    static const Tintwork::Uniform& farFadeZero();
    static const Tintwork::Uniform& farFadeOne();
    /// The product of the material's alpha factors (material domain).
    static const Tintwork::Uniform& globalAlpha();

    /// The working gamut the material was added in (a base-library value).
    int workingColorSpace = 0;

protected:
    std::vector<UniformValue> uniformValues;

private:
    int _parts = 1;
    std::map<const Tintwork::SamplerNode*, VxMaterialSamplerInfo*> _samplerInfos;
    mutable KWSpinLock _samplerLock;
    VxMaterialAlpha _alpha;
};
