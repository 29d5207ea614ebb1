/*
 * Represents samplers, textures and texture lookups as shader graph nodes and prints the lookups
 * as GLSL calls. Calling a Sampler or a Texture creates a TextureFunc, which goes through its
 * sampler if it has one and otherwise reads the texture by name. A SamplerNode keeps its texture
 * id and wrap mode per GL context, so a setting made in one context is not the one read in
 * another. Copies of a Texture share one data block, whose serial number identifies it in hashes.
 */
#include <Vantrix/Shading/YDOp.h>
#include <Vantrix/Shading/YDTexture.h>
#include <Vantrix/VxPerContext.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>

#include <atomic>
#include <map>
#include <mutex>
#include <rasterine/GLConstants.h>

namespace Tintwork {

namespace {

constexpr unsigned kTexture2D = Rasterine::GLenums::kTexture2D;
constexpr unsigned kTextureRectangle = Rasterine::GLenums::kTextureRectangle;
// Equals 34067, the target that the cube sampler classes in the header pass, so their lookups
// reach the cube case in TextureFunc::repr().
constexpr unsigned kTextureCube = 0x8513;

// Texture serial numbers; textures may be made on any thread.
std::atomic<std::int32_t> serial_number{0};

// Gets back from a plain node handle to a sampler handle. TextureFunc::apply() needs this because
// an operator returns VarT<Node>.
KWPtr<SamplerNode> asSampler(const VarT<Node>& s)
{
    KWPtr<SamplerNode> p;
    p = s.ptr();
    return p;
}

// Being noreturn, it can end a non-void function or a switch case without a return statement.
[[noreturn]] void textureNotImplemented(int line)
{
    throw KWUnsupportedOperationException("not implemented yet", "Shading/YDTexture", line);
}

} // namespace

// WrapNone shares the clamp result, and 0 is returned only for values outside the enum.
// WrapRepeat, for example, gives 0x2901 on a 2D target but 0x812F on a rectangle one.
int wrapModeParameter(WrapMode mode, unsigned target)
{
    switch (mode) {
    case WrapNone:
    case WrapClamp: return 0x812F;
    case WrapRepeat: return target == kTextureRectangle ? 0x812F : 0x2901;
    case WrapMirror: return target == kTextureRectangle ? 0x812F : 0x8370;
    default: return 0;
    }
}

// Defined here so that the header needs only a forward declaration and does not have to include
// the per-context container.
struct SamplerNode::Bindings {
    VxPerContext<Binding, VxPerContextValue_Traits<Binding>, VxOpenGLContextGetter> map;
};

SamplerNode::SamplerNode(unsigned target, bool shadow, bool lod, bool bias)
    : SamplerNode(target, shadow, lod, bias, VxString())
{
}

SamplerNode::SamplerNode(unsigned target, bool shadow, bool lod, bool bias, const VxString& n)
    : InputNode(n, TypeInt, shapeTexture(target, shadow), unknown), _target(target), _shadow(shadow), _lod(lod),
      _bias(bias), _bindings(new Bindings())
{
    frequency = FrequencyUniform;
    // An unnamed sampler gets a name from its serial, such as "_sampler7" for serial 7. The name
    // is part of the hash, so unnamed samplers with different serials feed it differently.
    if (name.empty())
        name = VxString::format("_sampler%d", _serial);
}

SamplerNode::~SamplerNode()
{
    // The node owns its bindings through a raw pointer. The delete has to stay in this file, where
    // Bindings is a complete type.
    delete _bindings;
}

VxString SamplerNode::description() const
{
    return typeString() + " " + name;
}

// Covers the sampler's declaration only. Texture id and wrap mode are left out, so binding another
// texture does not change the hash.
void SamplerNode::computeHash(KWHashWriteStream& out) const
{
    out.writeValue("SamplerNode");
    out.writeValue(static_cast<std::int32_t>(_target));
    out.writeValue(_shadow);
    out.writeValue(_lod);
    out.writeValue(_bias);
    out.writeValue(name.c_str());
}

// A sampler has no inputs to rewrite, so the operator is ignored and the same node comes back.
VarT<Node> SamplerNode::apply(NodeOperator&) const
{
    return VarT<Node>(const_cast<SamplerNode*>(this));
}

Node* SamplerNode::clone() const
{
    textureNotImplemented(124);
}

void SamplerNode::getValue(Value& value, ValueVisitor&) const
{
    value.clear();
}

// Returns the entry for one GL context, as chosen by VxOpenGLContextGetter. The setters and
// getters all go through here, so they must run with the intended context current.
SamplerNode::Binding& SamplerNode::binding() const
{
    return _bindings->map.get();
}

void SamplerNode::setTexture(int textureID)
{
    binding().textureID = textureID;
}

void SamplerNode::setWrapMode(WrapMode mode)
{
    binding().wrapMode = mode;
}

WrapMode SamplerNode::getWrapMode() const
{
    return binding().wrapMode;
}

bool SamplerNode::getTextureID(int& out) const
{
    int id = binding().textureID;
    // A new Binding starts at -1, meaning no texture set; out is then left untouched. An id of 0
    // counts as set.
    if (id < 0)
        return false;
    out = id;
    return true;
}

Sampler::Sampler() = default;
Sampler::Sampler(SamplerNode* node) : VarT<SamplerNode>(node) {}
Sampler::~Sampler() = default;

void Sampler::setTexture(int textureID) const
{
    (*this)->setTexture(textureID);
}

void Sampler::setWrapMode(WrapMode mode) const
{
    (*this)->setWrapMode(mode);
}

VarT<Node> Sampler::operator()(const VarT<Node>& coords) const
{
    return VarT<Node>(new TextureFunc(*this, coords));
}

VarT<Node> Sampler::operator()(const VarT<Node>& coords, const VarT<Node>& lodOrBias) const
{
    return VarT<Node>(new TextureFunc(*this, coords, lodOrBias));
}

// Builds graph nodes, so the arithmetic happens when the shader runs. With an identity matrix and
// textureRect (10, 20, 200, 100), the point (110, 70) becomes (100, 50) / (200, 100) = (0.5, 0.5).
// The zw part is a divisor and must not be zero.
VarT<Node> Sampler::sample(const VarT<Node>& c) const
{
    VarT<Node> rect = textureRect;
    VarT<Node> matrix = textureMatrix;
    VarT<Node> mapped = (matrix * c - VarT<Node>(rect.xy)) / VarT<Node>(rect.zw);
    return (*this)(mapped);
}

int Sampler::location() const
{
    textureNotImplemented(170);
}

Texture::Texture() : _data(new TextureData())
{
    // fetch_add returns the old value, so the first texture gets 1, not the default 0 of
    // TextureData. Relaxed order is enough because only uniqueness matters. Serials can skip,
    // since a TextureFunc made from a sampler also default constructs a Texture.
    _data->serial = serial_number.fetch_add(1, std::memory_order_relaxed) + 1;
}

Texture::Texture(const Rasterine::TextureHandle& handle) : Texture()
{
    _data->handle = handle;
}

Texture& Texture::operator=(const Rasterine::TextureHandle& handle)
{
    // The serial stays as it is, so the hash does not change with the GL texture.
    _data->handle = handle;
    return *this;
}

Texture::~Texture() = default;

void Texture::computeHash(KWHashWriteStream& out) const
{
    out.writeValue("Texture");
    out.writeValue(static_cast<std::int32_t>(_data->serial));
}

VarT<Node> Texture::operator()(const VarT<Node>& coords) const
{
    return VarT<Node>(new TextureFunc(*this, coords));
}

VarT<Node> Texture::operator()(const VarT<Node>& coords, const VarT<Node>& lodOrBias) const
{
    return VarT<Node>(new TextureFunc(*this, coords, lodOrBias));
}

TextureFunc::TextureFunc() = default;
TextureFunc::~TextureFunc() = default;

TextureFunc::TextureFunc(const VarT<SamplerNode>& s, const VarT<Node>& coords) : _sampler(s), _coords(coords)
{
    setFrequency();
}

TextureFunc::TextureFunc(const VarT<SamplerNode>& s, const VarT<Node>& coords, const VarT<Node>& lodOrBias)
    : _sampler(s), _coords(coords), _lodOrBias(lodOrBias)
{
    setFrequency();
}

TextureFunc::TextureFunc(const Texture& t, const VarT<Node>& coords) : _texture(t), _coords(coords)
{
    setFrequency();
}

TextureFunc::TextureFunc(const Texture& t, const VarT<Node>& coords, const VarT<Node>& lodOrBias)
    : _texture(t), _coords(coords), _lodOrBias(lodOrBias)
{
    setFrequency();
}

// Used by apply() to rebuild a lookup of either kind: s may be empty, and then the texture is what
// gets read.
TextureFunc::TextureFunc(const VarT<Node>& s, const Texture& t, const VarT<Node>& coords)
    : _sampler(asSampler(s)), _texture(t), _coords(coords)
{
    setFrequency();
}

TextureFunc::TextureFunc(const VarT<Node>& s, const Texture& t, const VarT<Node>& coords,
                         const VarT<Node>& lodOrBias)
    : _sampler(asSampler(s)), _texture(t), _coords(coords), _lodOrBias(lodOrBias)
{
    setFrequency();
}

// Sets type and shape too, so the constructors call it once _coords is filled in. A lookup with
// vertex coordinates moves to fragment frequency; other frequencies pass through from the
// coordinates.
void TextureFunc::setFrequency()
{
    type = TypeFloat;
    shape = ShapeVec4;
    Frequency f = _coords.frequency();
    frequency = f == FrequencyVertex ? FrequencyFragment : f;
}

VxString TextureFunc::repr() const
{
    VxString c = _coords->repr();
    // Without a sampler the coordinate's shape picks the function: for a texture named "tex", vec2
    // prints "texture2D(tex, ...)" and vec3 or vec4 "texture2DProj(tex, ...)". Other shapes raise
    // an exception.
    if (_sampler.empty()) {
        VxString n = _texture.data()->name;
        Shape s = _coords->shape;
        if (s == ShapeVec3 || s == ShapeVec4)
            return VxString("texture2DProj(") + n + ", " + c + ")";
        if (s == ShapeVec2)
            return VxString("texture2D(") + n + ", " + c + ")";
        Error<KWException>::raise("illegal texture coordinate");
    }
    const SamplerNode& s = *_sampler;
    VxString sn = s.repr();
    // Deferred because _lodOrBias may be empty. Only the lod and bias branches evaluate it, so
    // samplers with those flags must be called with two arguments.
    auto x = [this] { return _lodOrBias->repr(); };
    switch (s.target()) {
    case kTexture2D:
        if (s.lod())
            textureNotImplemented(269);
        if (s.bias())
            return VxString("texture2D(") + sn + ", " + c + ", " + x() + ")";
        return VxString("texture2D(") + sn + ", " + c + ")";
    case kTextureRectangle:
        if (s.lod())
            textureNotImplemented(275);
        if (s.bias())
            textureNotImplemented(276);
        return VxString("texture2DRect(") + sn + ", " + c + ")";
    case kTextureCube:
        // The order of the tests matters: shadow takes precedence over lod, and lod over bias.
        if (s.shadow())
            return VxString("shadowCube(") + sn + ", " + c + ")";
        if (s.lod())
            return VxString("textureCubeLod(") + sn + ", " + c + ", " + x() + ")";
        if (s.bias())
            return VxString("textureCube(") + sn + ", " + c + ", " + x() + ")";
        return VxString("textureCube(") + sn + ", " + c + ")";
    default: textureNotImplemented(286);
    }
}

VxString TextureFunc::description() const
{
    VxString d = VxString("TextureFunc(") + _coords->description();
    if (!_lodOrBias.empty())
        d = d + ", " + _lodOrBias->description();
    return d + ")";
}

void TextureFunc::computeHash(KWHashWriteStream& out) const
{
    out.writeValue("TextureFunc");
    // Follows the same precedence as repr(): the texture counts only when there is no sampler.
    if (!_sampler.empty())
        _sampler->computeHash(out);
    else
        _texture.computeHash(out);
    _coords->computeHash(out);
    if (!_lodOrBias.empty())
        _lodOrBias->computeHash(out);
}

// The order is sampler, coordinates, then lod or bias, with absent ones skipped. A Texture is not
// a node, so it is not listed.
void TextureFunc::inputs(NodeList& out) const
{
    out.clear();
    if (!_sampler.empty())
        out.push_back(_sampler);
    out.push_back(_coords);
    if (!_lodOrBias.empty())
        out.push_back(_lodOrBias);
}

VarT<Node> TextureFunc::apply(NodeOperator& op) const
{
    // Absent parts are not handed to the operator; they stay empty and so compare equal in the
    // test below.
    VarT<Node> s = _sampler.empty() ? VarT<Node>() : op(VarT<Node>(_sampler));
    VarT<Node> c = op(_coords);
    VarT<Node> x = _lodOrBias.empty() ? VarT<Node>() : op(_lodOrBias);
    // The cast makes both sides Node pointers. If no part was replaced, this node is returned and
    // stays shared.
    if (s.get() == static_cast<Node*>(_sampler.get()) && c.get() == _coords.get() && x.get() == _lodOrBias.get())
        return VarT<Node>(const_cast<TextureFunc*>(this));
    if (x.empty())
        return VarT<Node>(new TextureFunc(s, _texture, c));
    return VarT<Node>(new TextureFunc(s, _texture, c, x));
}

Node* TextureFunc::clone() const
{
    // The default constructor does not call setFrequency(), so the base state is left to
    // copyFrom(). The copied Texture shares its data, and with it the serial used for hashing.
    auto* t = new TextureFunc();
    t->_sampler = _sampler;
    t->_texture = _texture;
    t->_coords = _coords;
    t->_lodOrBias = _lodOrBias;
    t->copyFrom(this);
    return t;
}

// Texels are read by the shader, not here, so the result is left cleared whatever the inputs.
void TextureFunc::computeValue(const ValueList&, Value& result) const
{
    result.clear();
}

} // namespace Tintwork
