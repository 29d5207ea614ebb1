//!SIG 0x0 34 0 2 11 6 1 0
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
const highp vec4 c0 = vec4(0.0, 1.0, 1e-5, -1e-5);
const highp vec4 c1 = vec4(0.0001, 0.0, 0.0, 0.0);
//!INCLUDE VxNbDepthFocus
highp float vxSafeWeight(highp float w)
{
    return w < c0.x ? min(w, c0.w) : max(w, c0.z);
}
void main()
{
    highp vec4 s = vec4(nb_TexCoord0.xy, c0.x, c0.y);
    highp vec4 p = vxTransform(nb_ProgramLocal0, nb_ProgramLocal1, nb_ProgramLocal2, nb_ProgramLocal3, s);
    highp float size = nb_ProgramLocal8.x;
    highp float width;
    if (nb_ProgramLocal10.x != c0.x) {
        highp float z = -p.z / nb_ProgramLocal6.z;
        width = z > c0.x ? c1.x * size * (z * z) : c0.x;
    } else {
        highp vec4 l = nb_ProgramLocal9;
        highp float t = -p.z / (l.z - p.z);
        highp vec4 q = p + t * (l - p);
        highp vec4 aq = vxTransform(nb_ProgramLocal4, nb_ProgramLocal5, nb_ProgramLocal6, nb_ProgramLocal7, q);
        highp vec4 ap = vxTransform(nb_ProgramLocal4, nb_ProgramLocal5, nb_ProgramLocal6, nb_ProgramLocal7, p);
        highp float dB = length(aq.xyz / vxSafeWeight(aq.w));
        highp float dR = length(ap.xyz / vxSafeWeight(ap.w));
        width = dB < dR ? size * (dR - dB) / dB : c0.x;
    }
    gl_FragColor = vec4(width, c0.x, c0.x, c0.y);
}
