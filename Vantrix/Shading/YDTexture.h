#pragma once

// Samplers, textures and texture lookups.

#include <Vantrix/Shading/YDNode.h>

#include <rasterine/TextureHandle.h>

#include <cstdint>

namespace Tintwork {

enum WrapMode : std::int32_t { WrapNone = 0, WrapRepeat = 1, WrapMirror = 2, WrapClamp = 3 };

/// The GL wrap parameter a wrap mode sets on a texture of the given target,
/// 0 for none. Rectangle textures accept no repeating modes: repeat and
/// mirror clamp to the edge there.
VX_EXPORT int wrapModeParameter(WrapMode mode, unsigned target);

/// A sampler input with its texture and wrap mode per GL context.
class VX_EXPORT SamplerNode : public InputNode {
public:
    struct Binding {
        std::int32_t textureID = -1;
        WrapMode wrapMode = WrapRepeat;
    };

    SamplerNode(unsigned target, bool shadow, bool lod, bool bias);
    SamplerNode(unsigned target, bool shadow, bool lod, bool bias, const VxString& name);
    ~SamplerNode() override;

    VxString description() const override;
    void computeHash(KWHashWriteStream& out) const override;
    VarT<Node> apply(NodeOperator& op) const override;
    bool atomic() const override { return true; }
    Node* clone() const override;
    void getValue(Value& value, ValueVisitor& visitor) const override;

    void setTexture(int textureID);
    void setWrapMode(WrapMode mode);
    WrapMode getWrapMode() const;
    bool getTextureID(int& out) const;

    unsigned target() const { return _target; }
    bool shadow() const { return _shadow; }
    bool lod() const { return _lod; }
    bool bias() const { return _bias; }

private:
    Binding& binding() const;
    struct Bindings;
    unsigned _target;
    bool _shadow;
    bool _lod;
    bool _bias;
    Bindings* _bindings;
};


/// A client's sampler: the node plus the texture rectangle and matrix
/// uniforms that `sample` maps coordinates through.
class VX_EXPORT Sampler : public VarT<SamplerNode> {
public:
    Sampler();
    explicit Sampler(SamplerNode* node);
    Sampler(const Sampler& other) = default;
    Sampler& operator=(const Sampler& other) = default;
    ~Sampler() override;

    void setTexture(int textureID) const;
    void setWrapMode(WrapMode mode) const;
    VarT<Node> operator()(const VarT<Node>& coords) const;
    VarT<Node> operator()(const VarT<Node>& coords, const VarT<Node>& lodOrBias) const;
    /// A lookup at (textureMatrix * coords - textureRect.xy) / textureRect.zw.
    VarT<Node> sample(const VarT<Node>& coords) const;
    virtual int target() const { return 0; }
    virtual bool normalized() const { return true; }
    int location() const;

    Uniform4f textureRect;
    Uniform44f textureMatrix;
};

template <int Target, bool Shadow, bool Lod, bool Bias>
class SamplerT : public Sampler {
public:
    SamplerT() : Sampler(new SamplerNode(Target, Shadow, Lod, Bias)) {}
    explicit SamplerT(const VxString& name) : Sampler(new SamplerNode(Target, Shadow, Lod, Bias, name)) {}
    int target() const override { return Target; }
};

class Sampler2D : public SamplerT<3553, false, false, false> {
public:
    using SamplerT::SamplerT;
};
class Sampler2DBias : public SamplerT<3553, false, false, true> {
public:
    using SamplerT::SamplerT;
};
class SamplerCubeShadow : public SamplerT<34067, true, false, false> {
public:
    using SamplerT::SamplerT;
};
class SamplerCubeLod : public SamplerT<34067, false, true, false> {
public:
    using SamplerT::SamplerT;
};
class SamplerCubeBias : public SamplerT<34067, false, false, true> {
public:
    using SamplerT::SamplerT;
};

class VX_EXPORT TextureData : public KWShared {
public:
    VxString name;
    Rasterine::TextureHandle handle;
    std::int32_t serial = 0;
};

/// A texture read without a sampler; copies share their data.
class VX_EXPORT Texture {
public:
    Texture();
    explicit Texture(const Rasterine::TextureHandle& handle);
    Texture(const Texture& other) = default;
    Texture& operator=(const Texture& other) = default;
    /// Replaces the GL texture in the shared data: every copy sees it.
    Texture& operator=(const Rasterine::TextureHandle& handle);
    virtual ~Texture();
    virtual void computeHash(KWHashWriteStream& out) const;
    VarT<Node> operator()(const VarT<Node>& coords) const;
    VarT<Node> operator()(const VarT<Node>& coords, const VarT<Node>& lodOrBias) const;
    const KWPtr<TextureData>& data() const { return _data; }

private:
    KWPtr<TextureData> _data;
};

/// A texture lookup: a float vec4.
class VX_EXPORT TextureFunc : public Node {
public:
    TextureFunc();
    TextureFunc(const VarT<SamplerNode>& s, const VarT<Node>& coords);
    TextureFunc(const VarT<SamplerNode>& s, const VarT<Node>& coords, const VarT<Node>& lodOrBias);
    TextureFunc(const Texture& t, const VarT<Node>& coords);
    TextureFunc(const Texture& t, const VarT<Node>& coords, const VarT<Node>& lodOrBias);
    TextureFunc(const VarT<Node>& s, const Texture& t, const VarT<Node>& coords);
    TextureFunc(const VarT<Node>& s, const Texture& t, const VarT<Node>& coords, const VarT<Node>& lodOrBias);
    ~TextureFunc() override;

    VxString repr() const override;
    VxString description() const override;
    void computeHash(KWHashWriteStream& out) const override;
    void inputs(NodeList& out) const override;
    VarT<Node> apply(NodeOperator& op) const override;
    bool atomic() const override { return false; }
    Node* clone() const override;
    void computeValue(const ValueList& inputs, Value& result) const override;
    void setFrequency();

private:
    VarT<SamplerNode> _sampler;
    Texture _texture;
    VarT<Node> _coords;
    VarT<Node> _lodOrBias;
};

} // namespace Tintwork
