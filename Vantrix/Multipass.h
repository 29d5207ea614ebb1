#pragma once

#include <Vantrix/VantrixExport.h>

#include <rasterine/TextureHandle.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Rasterine {
class GL;
}

class VxLayeredMaterial;
class VxLight;
class VxSceneObject;

/// Lighting in several passes for scenes whose materials need more texture
/// units than the GPU has: each pass switches on one light group (one
/// shadow-casting light, one environment-mapped material or all the other
/// lights together) for the diffuse and then the specular terms, and a last
/// pass draws the diffuse alpha; the passes add up in a composite texture.
/// Every switch changes the materials' program hash, so each pass builds its
/// own program variant.
class VX_EXPORT Multipass {
public:
    /// 0 adds a pass to the composite, 1 multiplies the composite by the
    /// pass's alpha.
    enum CombineType { kAdd = 0, kMultiplyAlpha = 1 };

    /// Whether the scene below root needs lighting in passes: a material
    /// whose samplers, the shadow-casting lights (one unit each, plus one
    /// when there is any) and the peel texture exceed the texture units, or
    /// whose program fails to build for the first eight lights. An exception
    /// while building answers false.
    static bool multipassNeeded(VxSceneObject* root, bool peeling);
    /// multipassNeeded with the texture-unit count given (no GL needed for
    /// the unit test; programs are then not built).
    static bool exceedsTextureUnits(VxSceneObject* root, bool peeling, int units);
    /// Whether the GPU of the class (see gpuClassOf) must light the scene in
    /// passes for its environment highlights alone: on Intel GPUs, when a
    /// layered material below root samples its specular environment
    /// anisotropically.
    static bool environmentAnisotropyNeedsPasses(VxSceneObject* root, int gpuClass);

    /// The GPU class of a GL renderer string: 2 NVIDIA, 1 Intel, 3 AMD, 0
    /// anything else.
    static int gpuClassOf(const std::string& renderer);
    /// The class of the current context's renderer, found once per process.
    static int getGLRenderer();

    /// Collects the enabled lights and the layered materials below root;
    /// with a GL makes the composite (width × height, RGBA16F).
    Multipass(Rasterine::GL* gl, std::uint32_t width, std::uint32_t height, VxSceneObject* root, bool peeling);
    /// Switches every light and contribution back on.
    ~Multipass();
    Multipass(const Multipass&) = delete;
    Multipass& operator=(const Multipass&) = delete;

    /// Builds every material's program for every pass; a material that fails
    /// in any pass is put in its error state (it then draws its fallback).
    bool verifyShaders();
    /// 2n + 1 for n light groups; 1 (one ordinary pass) without any group.
    int getNumPasses() const;
    int getLightGroupCount() const { return _groups; }
    /// Sets the lights' and materials' switches for pass i. Without any
    /// light group the only pass is an ordinary one: everything stays on.
    void setupForPass(int pass);
    int getCurrentPass() const { return _currentPass; }
    /// Draws a pass texture into the composite: the first pass replaces it,
    /// later ones add (colour added, alpha the maximum) or multiply by alpha.
    void combine(const Rasterine::TextureHandle& pass, CombineType type);
    /// combine with kMultiplyAlpha on the last (alpha) pass, else kAdd.
    void add(const Rasterine::TextureHandle& pass);
    const Rasterine::TextureHandle& getComposite() const { return _composite; }
    void setStateOfEverything(bool on);

    const std::vector<VxLight*>& sharedLights() const { return _sharedLights; }
    const std::vector<VxLight*>& shadowLights() const { return _shadowLights; }
    const std::vector<VxLayeredMaterial*>& environmentMaterials() const { return _environmentMaterials; }
    const std::vector<VxLayeredMaterial*>& allMaterials() const { return _allMaterials; }

private:
    Rasterine::GL* _gl;
    std::uint32_t _width, _height;
    bool _peeling;
    VxSceneObject* _root;
    std::int32_t _currentPass = -1;
    std::int32_t _groups = 0;
    Rasterine::TextureHandle _composite;
    std::vector<VxLight*> _sharedLights;
    std::vector<VxLight*> _shadowLights;
    std::vector<VxLayeredMaterial*> _environmentMaterials;
    std::vector<VxLayeredMaterial*> _allMaterials;
};
