//!SIG 0 64 0 4 11 8 1 0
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
uniform highp vec4 nb_ProgramLocal10;
varying highp vec4 nb_TexCoord0;
const highp vec4 c0 = vec4(0.0, 1.0, 0.5, 0.25);
const highp vec4 c1 = vec4(1.3333334, 0.15, 2.0, 0.00001);
highp float gridLine(highp float x, highp float f, highp float s, highp float one, bool minor)
{
    highp float d = s * (c0.z - abs(fract(x / s) - c0.z));
    highp float c = minor ? clamp(one - d / (f * (c1.z * f / s + c0.y)), c0.x, c0.y)
                          : clamp(one - d / f, c0.x, c0.y);
    c = mix(c, c0.y, clamp((f / s - c0.w) * c1.x, c0.x, c0.y));
    return c * clamp(c1.y * s / f, c0.x, c0.y);
}
void main()
{
    highp vec4 p = vec4(nb_TexCoord0.xy, 0.0, 1.0);
    highp float w = dot(p, nb_ProgramLocal8);
    highp float ws = abs(w) < c1.w ? (w < 0.0 ? -c1.w : c1.w) : w;
    highp float u = dot(p, nb_ProgramLocal6) / ws;
    highp float v = dot(p, nb_ProgramLocal7) / ws;
    highp float fu = abs((nb_ProgramLocal6.x - u * nb_ProgramLocal8.x) / ws)
                   + abs((nb_ProgramLocal6.y - u * nb_ProgramLocal8.y) / ws);
    highp float fv = abs((nb_ProgramLocal7.x - v * nb_ProgramLocal8.x) / ws)
                   + abs((nb_ProgramLocal7.y - v * nb_ProgramLocal8.y) / ws);
    highp float S = nb_ProgramLocal0.x;
    highp float s = nb_ProgramLocal1.x;
    highp float one = nb_ProgramLocal9.x;
    highp float minor = max(gridLine(u, fu, s, one, true), gridLine(v, fv, s, one, true));
    highp float CU = max(gridLine(u, fu, S, one, false), c0.x);
    highp float CV = max(gridLine(v, fv, S, one, false), c0.x);
    highp float major = max(CU, CV);
    minor = max(minor - c1.z * major, c0.x);
    highp float a = clamp(c1.z * (abs(u) / S - c0.w), c0.x, c0.y);
    highp float b = clamp(c1.z * (abs(v) / S - c0.w), c0.x, c0.y);
    highp vec4 colU = mix(nb_ProgramLocal5, nb_ProgramLocal2, a) * CU;
    highp vec4 colV = mix(nb_ProgramLocal4, nb_ProgramLocal2, b) * CV;
    highp vec4 r0 = minor * nb_ProgramLocal3 * (c0.y - major) + max(colU, colV);
    r0.xyz = pow(r0.xyz, nb_ProgramLocal10.xyz);
    gl_FragColor = w >= c0.x ? r0 : vec4(c0.x);
}
