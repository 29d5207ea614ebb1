// GL side of NBCubeToEquirect: six cube faces made into an equirectangular
// image, one quad reading the face each view direction hits.

#include "NBGLInternal.h"

#include <nimbrel/core/NBGLPath.h>
#include <nimbrel/fx/NBCubeToEquirect.h>

#include <string>

namespace {

// Parameters 0-5: the faces' sampling slots; 6-8: rows of the rotation;
// 9 = (width, height, face size, 0).
const char* cubeToEquirectProgram()
{
    // Each pixel centre becomes a longitude from -pi to pi and a latitude from pi / 2 at the top
    // downwards; the image's centre looks along +z before the rotation. The largest component of
    // the rotated direction selects the face, ties going to x, then y. The four reads are mixed
    // bilinearly within that face only: positions are held half a pixel inside it, so with size
    // 512 a coordinate of 512 becomes texel 511 and its right neighbour is 511 again.
    static const std::string& text = *new const std::string(nbgl::StockProgram(R"(
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform defaultp sampler2D nb_Texture2;
uniform defaultp sampler2D nb_Texture3;
uniform defaultp sampler2D nb_Texture4;
uniform defaultp sampler2D nb_Texture5;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
uniform highp vec4 nb_ProgramLocal4;
uniform highp vec4 nb_ProgramLocal5;
uniform highp vec4 nb_ProgramLocal6;
uniform highp vec4 nb_ProgramLocal7;
uniform highp vec4 nb_ProgramLocal8;
uniform highp vec4 nb_ProgramLocal9;
varying highp vec4 nb_TexCoord0;
vec4 nb_face(float f, vec2 i)
{
    if (f < 0.5) return nb_texel(nb_Texture0, nb_ProgramLocal0, i);
    if (f < 1.5) return nb_texel(nb_Texture1, nb_ProgramLocal1, i);
    if (f < 2.5) return nb_texel(nb_Texture2, nb_ProgramLocal2, i);
    if (f < 3.5) return nb_texel(nb_Texture3, nb_ProgramLocal3, i);
    if (f < 4.5) return nb_texel(nb_Texture4, nb_ProgramLocal4, i);
    return nb_texel(nb_Texture5, nb_ProgramLocal5, i);
}
void main()
{
    const float pi = 3.14159265358979;
    vec2 p = floor(nb_TexCoord0.xy) + 0.5;
    float size = nb_ProgramLocal9.z;
    float lon = p.x / nb_ProgramLocal9.x * 2.0 * pi - pi;
    float lat = pi / 2.0 - p.y / nb_ProgramLocal9.y * pi;
    vec3 d0 = vec3(cos(lat) * sin(lon), sin(lat), cos(lat) * cos(lon));
    vec3 d = vec3(dot(nb_ProgramLocal6.xyz, d0), dot(nb_ProgramLocal7.xyz, d0), dot(nb_ProgramLocal8.xyz, d0));
    vec3 a = abs(d);
    float face;
    float s;
    float t;
    if (a.x >= a.y && a.x >= a.z) {
        face = d.x > 0.0 ? 0.0 : 1.0;
        s = d.x > 0.0 ? -d.z / a.x : d.z / a.x;
        t = -d.y / a.x;
    } else if (a.y >= a.z) {
        face = d.y > 0.0 ? 2.0 : 3.0;
        s = d.x / a.y;
        t = d.y > 0.0 ? d.z / a.y : -d.z / a.y;
        if (face == 3.0)
            t = -t;
    } else {
        face = d.z > 0.0 ? 4.0 : 5.0;
        s = d.z > 0.0 ? d.x / a.z : -d.x / a.z;
        t = -d.y / a.z;
    }
    vec2 uv = (vec2(s, t) + 1.0) * 0.5 * size;
    vec2 ab = clamp(uv, vec2(0.5), vec2(size - 0.5)) - 0.5;
    vec2 i = floor(ab);
    vec2 f = ab - i;
    vec2 i1 = min(i + 1.0, vec2(size - 1.0));
    vec4 top = mix(nb_face(face, i), nb_face(face, vec2(i1.x, i.y)), f.x);
    vec4 bottom = mix(nb_face(face, vec2(i.x, i1.y)), nb_face(face, i1), f.x);
    gl_FragColor = mix(top, bottom, f.y);
}
)"));
    return text.c_str();
}

// Draws the page in one pass with all six faces bound, since pixels of one page can look at
// different faces.
int cubeToEquirectPage(NBNode& n, NBPage* page)
{
    auto& c = static_cast<NBCubeToEquirect&>(n);
    std::vector<NBGLTexture*> faces = nbgl::PageInputs(page);
    // Pads a short input list with nulls, so that unit i is face i and the loop below can bind six
    // slots.
    faces.resize(6, nullptr);
    const double* r = c.GetRotation();
    return nbgl::Draw(page, cubeToEquirectProgram(), page->target.get(), page->rect, faces, [&](NBHandler& h) {
        nbgl::BindPosition(h, 0); // set 0 carries the position: no face is read at its own pixels
        for (int i = 0; i < 6; ++i)
            nbgl::BindSampled(h, i, i);
        // The rotation is nine doubles stored row by row: r[0..2] go to parameter 6, r[3..5] to 7,
        // r[6..8] to 8.
        for (int row = 0; row < 3; ++row)
            h.SetProgramLocal(6 + row, static_cast<float>(r[3 * row]), static_cast<float>(r[3 * row + 1]),
                              static_cast<float>(r[3 * row + 2]), 0);
        // The angles must be spread over the whole image, not the page, or each page would show
        // the full sphere. The far corner serves as width and height, which holds for a domain
        // that starts at 0,0.
        const NBRect dod = page->renderer->GetDOD(&n);
        h.SetProgramLocal(9, static_cast<float>(dod.x1), static_cast<float>(dod.y1),
                          static_cast<float>(c.GetFaceSize()), 0);
    });
}
const NBGLPathRegistrar nbCubeToEquirectGL("NBCubeToEquirect", {.renderPage = &cubeToEquirectPage});

} // namespace
