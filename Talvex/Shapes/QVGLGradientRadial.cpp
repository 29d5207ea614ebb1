/*
 * Draws a radial gradient by sampling a one-dimensional texture at the length of an interpolated
 * coordinate pair. The constructors create the texture and look up the programs; update() edits
 * the samples the base class computed and uploads them again. enable() binds the texture,
 * optionally generates coordinates that put the start point at 0 and the radius at 1, then selects
 * one of six programs from the drawing flags. disable() reads the same flags to undo this, so they
 * must not change between the two calls. The programs belong to the shader manager, and the
 * instance only borrows pointers to them.
 */
#include <Talvex/Shapes/QVGLGradientRadial.h>

#include <Talvex/RenderEngine/QVShaderManager.h>
#include <Talvex/RenderEngine/QVShaderProgram.h>

#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWImageAttributes.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/ProgramHandle.h>
#include <rasterine/RSContext.h>
#include <rasterine/RSTexture1D.h>
#include <rasterine/GLConstants.h>

#include <mutex>
#include <vector>

namespace GLe = Rasterine::GLenums;

namespace {

constexpr unsigned kTexture1D = Rasterine::GLenums::kTexture1D;
constexpr unsigned kTextureMagFilter = Rasterine::GLenums::kTextureMagFilter;
constexpr unsigned kTextureMinFilter = Rasterine::GLenums::kTextureMinFilter;
constexpr unsigned kTextureWrapS = Rasterine::GLenums::kTextureWrapS;
constexpr int kLinear = Rasterine::GLenums::kLinear;
constexpr int kClampToEdge = Rasterine::GLenums::kClampToEdge;
constexpr int kClampToBorder = Rasterine::GLenums::kClampToBorder;
constexpr unsigned kTexGenMode = Rasterine::GLenums::kTextureGenMode;
constexpr unsigned kObjectPlane = Rasterine::GLenums::kObjectPlane;
constexpr int kObjectLinear = Rasterine::GLenums::kObjectLinear;
// OpenGL numbers the coordinates S, T, R and Q consecutively, so kS + i in enable() walks through
// them.
constexpr unsigned kS = 0x2000;
constexpr unsigned kTextureGenS = Rasterine::GLenums::kTextureGenS;
constexpr unsigned kTextureGenT = Rasterine::GLenums::kTextureGenT;
constexpr unsigned kTextureGenQ = Rasterine::GLenums::kTextureGenQ;

// The zero-radius plane scale: the float nearest 1/0.001f.
constexpr float kZeroRadiusScale = 999.9999389648438f;

// Program names, in the order they are registered.
constexpr const char* kNames[7] = {"radialGradient",       "radialGradientFloat",      "radialGradientMultiText",
                                   "radialGradientMulti",  "radialGradientMultiFloat", "radialGradientMultiColor",
                                   "radialGradientMultiColorFloat"};

} // namespace

#define QV_RADIAL_HEAD                                                                                           \
    "#version 120\n"                                                                                             \
    "#extension GL_ARB_texture_rectangle : enable\n"
// ρ of a coordinate set: the length of (s, t, 0).
#define QV_RADIAL_RHO(set)                                                                                       \
    "    vec3 offset = vec3(gl_TexCoord[" #set "].st, 0.0);\n"                                                 \
    "    float rho = sqrt(dot(offset, offset));\n"

// The gradient texture holds colour not multiplied by alpha, and this program passes it on that
// way; the "Float" variants multiply before writing.
const char* const radialGradientProgramString = QV_RADIAL_HEAD
    "uniform sampler1D qv_Gradient;\n"
    "void main()\n{\n" QV_RADIAL_RHO(0)
    "    gl_FragColor = texture1D(qv_Gradient, rho);\n}\n";

const char* const radialGradientFloatProgramString = QV_RADIAL_HEAD
    "uniform sampler1D qv_Gradient;\n"
    "void main()\n{\n" QV_RADIAL_RHO(0)
    "    vec4 g = texture1D(qv_Gradient, rho);\n"
    "    gl_FragColor = vec4(g.rgb * g.a, g.a);\n}\n";

// The second texture is a plain 2D one, addressed with normalized coordinates, unlike the
// rectangle textures of the mask programs, which take pixel coordinates.
const char* const radialGradientMultiProgramString = QV_RADIAL_HEAD
    "uniform sampler1D qv_Gradient;\n"
    "uniform sampler2D qv_Second;\n"
    "void main()\n{\n" QV_RADIAL_RHO(0)
    "    vec4 g = texture1D(qv_Gradient, rho);\n"
    "    gl_FragColor = vec4(g.rgb * g.a, g.a) * texture2D(qv_Second, gl_TexCoord[1].st);\n}\n";

// s0 is the masked gradient and s2 the outline, both treated as premultiplied in the two blends.
// Parameter x turns the outline on and y puts it on top; enable() sends only 0 or 1, so the mixes
// act as switches: x = 0 leaves s0 alone, x = 1 and y = 0 gives the outline underneath.
const char* const radialGradientMultiFloatProgramString = QV_RADIAL_HEAD
    "uniform sampler1D qv_Gradient;\n"
    "uniform sampler2DRect qv_Mask;\n"
    "uniform sampler2DRect qv_Outline;\n"
    "uniform vec4 qv_Parameter0;\n"
    "void main()\n{\n" QV_RADIAL_RHO(0)
    "    vec4 g = texture1D(qv_Gradient, rho);\n"
    "    vec4 s0 = vec4(g.rgb * g.a, g.a) * texture2DRect(qv_Mask, gl_TexCoord[1].st).a;\n"
    "    vec4 s2 = texture2DRect(qv_Outline, gl_TexCoord[2].st);\n"
    "    vec4 over = s2 + (1.0 - s2.a) * s0;\n"
    "    vec4 under = s0 + (1.0 - s0.a) * s2;\n"
    "    vec4 m = qv_Parameter0.y * over + (1.0 - qv_Parameter0.y) * under;\n"
    "    gl_FragColor = qv_Parameter0.x * m + (1.0 - qv_Parameter0.x) * s0;\n}\n";

const char* const radialGradientMulColorProgramString = QV_RADIAL_HEAD
    "uniform sampler1D qv_Gradient;\n"
    "void main()\n{\n" QV_RADIAL_RHO(0)
    "    gl_FragColor = texture1D(qv_Gradient, rho) * gl_Color;\n}\n";

// The vertex colour comes in before the multiplication by alpha, so its own alpha also scales the
// written colour.
const char* const radialGradientMulColorFloatProgramString = QV_RADIAL_HEAD
    "uniform sampler1D qv_Gradient;\n"
    "void main()\n{\n" QV_RADIAL_RHO(0)
    "    vec4 c = texture1D(qv_Gradient, rho) * gl_Color;\n"
    "    gl_FragColor = vec4(c.rgb * c.a, c.a);\n}\n";

// The coordinate sets are swapped here: set 0 addresses the mask and set 1 the gradient. enable()
// swaps the sampler units to match, so the two must change together.
const char* const radialGradientMultiTextProgramString = QV_RADIAL_HEAD
    "uniform sampler1D qv_Gradient;\n"
    "uniform sampler2DRect qv_Mask;\n"
    "void main()\n{\n" QV_RADIAL_RHO(1)
    "    float mask = texture2DRect(qv_Mask, gl_TexCoord[0].st).a;\n"
    "    gl_FragColor = vec4(1.0, 1.0, 1.0, mask) * gl_Color * texture1D(qv_Gradient, rho);\n}\n";

#undef QV_RADIAL_RHO
#undef QV_RADIAL_HEAD

namespace {

// Must stay in the same order as kNames, since registration pairs the two arrays by index.
const char* const kTexts[7] = {radialGradientProgramString,       radialGradientFloatProgramString,
                               radialGradientMultiTextProgramString, radialGradientMultiProgramString,
                               radialGradientMultiFloatProgramString, radialGradientMulColorProgramString,
                               radialGradientMulColorFloatProgramString};

/// Registers the seven programs once per process (again after a purge of
/// the shader manager). Nothing observes the kind of lock: a mutex serves.
void registerRadialPrograms()
{
    static std::mutex registration;
    std::lock_guard<std::mutex> guard(registration);
    QVShaderManager* manager = QVShaderManager::getInstance();
    // The first name stands for the whole set. Checking and adding happen under one lock, so two
    // threads cannot both register the programs.
    if (manager->getShader("radialGradient"))
        return;
    RSPerThreadSetCurrentContextSentry sentry;
    for (int i = 0; i < 7; ++i)
        manager->addShader(kNames[i], new QVShaderProgram(Rasterine::makeProgramHandle("", kTexts[i])));
}

// A location below 0 means the program has no uniform of that name. Skipping it lets enable() set
// every sampler name without knowing which program was chosen.
void setSampler(Rasterine::GL& gl, const Rasterine::ProgramHandle& program, const char* name, int unit)
{
    const int location = program.uniformLocation(gl, name);
    if (location >= 0)
        gl.uniform1i(location, unit);
}

} // namespace

QVGLGradientRadial::QVGLGradientRadial(QVChannelGradient& channel, int sampleCount, const KWColorSpaceHandle& space,
                                       bool textMask_)
    : QVGradient(channel, sampleCount, space), textMask(textMask_)
{
    // The texture has to exist before init(), which sets its filtering and uploads the samples
    // into it.
    makeTexture();
    init(getColorSpace());
}

// The copy makes a texture of its own, so later updates of one gradient do not alter the other's
// picture. The program pointers are looked up again by init(), which also recomputes the copied
// texgenMatrix.
QVGLGradientRadial::QVGLGradientRadial(const QVGLGradientRadial& other)
    : KWShared_base(), KWShared(), RSShader(), QVGradient(other), texgenMatrix(other.texgenMatrix),
      useTexgen(other.useTexgen), whiteSamples(other.whiteSamples), overrideLastSample(other.overrideLastSample),
      textMask(other.textMask), lastSampleColor(other.lastSampleColor)
{
    makeTexture();
    init(getColorSpace());
}

QVGLGradientRadial::~QVGLGradientRadial() = default;

void QVGLGradientRadial::makeTexture()
{
    KWImageAttributes attributes;
    attributes.imageType = KWImageAttributes::kImageTypeTexture;
    // The count is in floats, four to a sample: 1024 floats make a texture 256 texels wide.
    attributes.width = static_cast<int>(_data->count * 0.25);
    attributes.height = 1;
    attributes.bitsPerChannel = 32;
    attributes.channels = 4;
    attributes.channelOrder = KWPixelFormat::kRGBAFloat;
    // Matches the programs, which multiply by alpha themselves where that is wanted.
    attributes.premultiplied = false;
    attributes.colorSpace = getColorSpace();
    attributes.textureTarget = kTexture1D;
    attributes.storageHint = GLe::kStoragePrivate;
    attributes.imageRequest = false;
    // The cast gives null when the pool returns no one-dimensional texture; the other methods test
    // for that before using it.
    texture = std::dynamic_pointer_cast<RSTexture1D>(RSCreatePooledImage(attributes));
}

void QVGLGradientRadial::findPrograms()
{
    registerRadialPrograms();
    QVShaderManager* manager = QVShaderManager::getInstance();
    // Seven programs are registered but six slots are kept: slot 2 holds the text or the plain
    // variant depending on textMask. The slot order is what chosenProgram() indexes by.
    const char* names[6] = {"radialGradient", "radialGradientFloat",
                            textMask ? "radialGradientMultiText" : "radialGradientMulti", "radialGradientMultiFloat",
                            "radialGradientMultiColor", "radialGradientMultiColorFloat"};
    for (int i = 0; i < 6; ++i)
        programs[i] = dynamic_cast<QVShaderProgram*>(manager->getShader(names[i]));
}

void QVGLGradientRadial::init(const KWColorSpaceHandle& space)
{
    findPrograms();
    QVGradient::init(space);
    // Texture calls need a current context; without one only the programs, the base state and the
    // coordinate matrix are prepared. The previous binding is put back so that the caller's
    // texture state survives.
    if (texture && Rasterine::currentContext()) {
        Rasterine::GL gl;
        int previous = 0;
        gl.getIntegerv(GLe::kTextureBinding1D, &previous);
        gl.bindTexture(kTexture1D, texture->getID());
        gl.texParameteri(kTexture1D, kTextureMagFilter, kLinear);
        gl.texParameteri(kTexture1D, kTextureMinFilter, kLinear);
        // Distances beyond 1 repeat the last sample, which therefore colours everything outside
        // the radius.
        gl.texParameteri(kTexture1D, kTextureWrapS, kClampToEdge);
        gl.bindTexture(kTexture1D, static_cast<unsigned>(previous));
        uploadSamples();
    }
    computeTexgenCoefficients();
}

void QVGLGradientRadial::uploadSamples()
{
    if (!texture || !Rasterine::currentContext())
        return;
    Rasterine::GL gl;
    texture->uploadRGBA(gl, getSamples(), getSampleCount());
}

// Fills row 0 with the projection of a point on the line from start to end, 0 at the start and 1
// at the end. From (10,0) to (30,0), L is 400 and the row is (0.05, 0, 0, -0.5), so x = 20 gives
// 0.5. When useTexgen is set, enable() replaces this matrix with its radial one.
void QVGLGradientRadial::computeTexgenCoefficients()
{
    const KWVector2<float> d = _end - _start;
    float L = d.x * d.x + d.y * d.y;
    // The negated test also catches a NaN, and the floor keeps the divisions finite when start and
    // end coincide.
    if (!(L > 1e-7f))
        L = 1e-7f;
    texgenMatrix = KWMatrix44Tmpl<double>();
    texgenMatrix(0, 0) = d.x / L;
    texgenMatrix(0, 1) = d.y / L;
    texgenMatrix(0, 2) = 0;
    texgenMatrix(0, 3) = -(d.x * _start.x + d.y * _start.y) / L;
    // Multiplying on the right applies _transform to a point before the projection.
    texgenMatrix.rightMult(_transform);
}

KWHash128 QVGLGradientRadial::getHash(const CMTime& t)
{
    // Both flags change the samples after the base class has made them, so they have to be part of
    // the hash too.
    KWHash128 hash = QVGradient::getHash(t);
    KWHashWriteStream stream;
    stream.writeValue(whiteSamples);
    stream.writeValue(overrideLastSample);
    hash += stream.getHash();
    return hash;
}

bool QVGLGradientRadial::update(const CMTime& t)
{
    if (!QVGradient::update(t))
        return false;
    float* samples = _data->values;
    const int count = getSampleCount();
    // Only the colour is turned white; alpha keeps the gradient's values.
    if (whiteSamples)
        for (int i = 0; i < count; ++i)
            samples[4 * i] = samples[4 * i + 1] = samples[4 * i + 2] = 1.0f;
    // Done after the whitening, so the override colour survives it. With 256 samples the last one
    // starts at float 1020.
    if (overrideLastSample && count > 0) {
        float* last = samples + 4 * (count - 1);
        lastSampleColor.getRGBA(getColorSpace(), last[0], last[1], last[2], last[3]);
    }
    uploadSamples();
    return true;
}

// multiTexture is tested first, so multiplyColor has no effect while it is set.
QVShaderProgram* QVGLGradientRadial::chosenProgram() const
{
    if (multiTexture && premultiplied)
        return programs[3];
    if (multiTexture)
        return programs[2];
    if (multiplyColor)
        return premultiplied ? programs[5] : programs[4];
    return premultiplied ? programs[1] : programs[0];
}

void QVGLGradientRadial::enable()
{
    // A purge of the shader manager deletes the programs: find them again.
    if (!programs[0] || QVShaderManager::getInstance()->getShader("radialGradient") != programs[0])
        findPrograms();
    Rasterine::GL gl;
    if (texture) {
        // The texture goes to whichever unit is active, while the sampler set below names a fixed
        // one, so the caller must have the matching unit active: 1 for the text mask program,
        // otherwise 0.
        gl.bindTexture(kTexture1D, texture->getID());
        gl.enable(kTexture1D);
    }
    if (useTexgen) {
        const KWVector2<float> d = _end - _start;
        const float r = d.length();
        // Divides by the radius so that the coordinate length is 1 at the end point. With start
        // (10,20), end (13,24), no transform and a pixel aspect of 1, r is 5 and k is 0.2; the end
        // maps to (0.6, 0.8), whose length is 1.
        const float k = r == 0 ? kZeroRadiusScale : 1.0f / r;
        const double scale = getPixelAspectRatio();
        KWMatrix44Tmpl<double> planes(scale * k, 0, 0, -scale * k * _start.x, //
                                      0, k, 0, -static_cast<double>(k) * _start.y, //
                                      0, 0, 1, 0, //
                                      0, 0, 0, 1);
        planes.rightMult(_transform);
        texgenMatrix = planes;
        for (int i = 0; i < 4; ++i) {
            gl.texGeni(kS + i, kTexGenMode, kObjectLinear);
            // Each matrix row is one generation plane, evaluated on the vertex position as
            // submitted, before the modelview matrix.
            gl.texGendv(kS + i, kObjectPlane, texgenMatrix[i]);
        }
        gl.enable(kTextureGenS);
        gl.enable(kTextureGenT);
        gl.enable(kTextureGenQ);
    }
    QVShaderProgram* program = chosenProgram();
    if (!program)
        return;
    const Rasterine::ProgramHandle& handle = program->program();
    handle.use(gl);
    // True in exactly the case where chosenProgram() returns the text mask program; keep the two
    // conditions in step.
    const bool gradientOnUnit1 = multiTexture && !premultiplied && textMask;
    setSampler(gl, handle, "qv_Gradient", gradientOnUnit1 ? 1 : 0);
    setSampler(gl, handle, "qv_Mask", gradientOnUnit1 ? 0 : 1);
    setSampler(gl, handle, "qv_Second", 1);
    setSampler(gl, handle, "qv_Outline", 2);
    // Only the program in slot 3 blends an outline, so only this case sends the switches for it.
    if (multiTexture && premultiplied) {
        const int location = handle.uniformLocation(gl, "qv_Parameter0");
        if (location >= 0)
            gl.uniform4f(location, withOutline ? 1.0f : 0.0f, outlineOnTop ? 1.0f : 0.0f, 0, 0);
    }
}

// Turns the texture target and coordinate generation off but leaves the texture bound.
void QVGLGradientRadial::disable()
{
    Rasterine::GL gl;
    if (chosenProgram())
        gl.useProgram(0);
    if (useTexgen) {
        gl.disable(kTextureGenS);
        gl.disable(kTextureGenT);
        gl.disable(kTextureGenQ);
    }
    if (texture)
        gl.disable(kTexture1D);
}

// Needs a current context. Sampling past the radius then gives the border colour, which OpenGL
// sets to transparent black by default. init() sets the edge mode again, so a call made before it
// is lost.
void QVGLGradientRadial::setTransparentBeyondEdge(bool transparent)
{
    if (!texture)
        return;
    Rasterine::GL gl;
    int previous = 0;
    gl.getIntegerv(GLe::kTextureBinding1D, &previous);
    gl.bindTexture(kTexture1D, texture->getID());
    gl.texParameteri(kTexture1D, kTextureWrapS, transparent ? kClampToBorder : kClampToEdge);
    gl.bindTexture(kTexture1D, static_cast<unsigned>(previous));
}
