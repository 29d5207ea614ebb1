//!SIG 0x101 40 1 1 10 6 2 1
uniform defaultp sampler2D nb_Texture0;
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
varying highp vec4 nb_TexCoord1;
const highp vec4 c0 = vec4(0.0, 1.0, 1e-5, -1e-5);
//!INCLUDE VxNbDepthFocus
highp float vxSafeWeight(highp float w)
{
    return w < c0.x ? min(w, c0.w) : max(w, c0.z);
}
void main()
{
    highp vec4 p = vec4(nb_TexCoord1.xy, c0.x, c0.y);
    highp vec4 q = vxTransform(nb_ProgramLocal0, nb_ProgramLocal1, nb_ProgramLocal2, nb_ProgramLocal3, p);
    highp vec4 E = nb_ProgramLocal8;
    highp vec4 s;
    if (nb_ProgramLocal9.x == c0.x) {
        highp float t = -q.z / (E.z - q.z);
        s = q + t * (E - q);
    } else {
        highp vec4 a = vec4(nb_ProgramLocal4.z, nb_ProgramLocal5.z, nb_ProgramLocal6.z, c0.x);
        s = q - (q.z / a.z) * a;
    }
    highp vec4 qe = vxTransform(nb_ProgramLocal4, nb_ProgramLocal5, nb_ProgramLocal6, nb_ProgramLocal7, q);
    highp vec4 se = vxTransform(nb_ProgramLocal4, nb_ProgramLocal5, nb_ProgramLocal6, nb_ProgramLocal7, s);
    qe.w = vxSafeWeight(qe.w);
    se.w = vxSafeWeight(se.w);
    highp float delta;
    if (nb_ProgramLocal9.x == c0.x)
        delta = length(se.xyz / se.w) - length(qe.xyz / qe.w);
    else
        delta = qe.z / qe.w - se.z / se.w;
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    gl_FragColor = vec4(delta < c0.x ? r0.w : c0.x);
}
