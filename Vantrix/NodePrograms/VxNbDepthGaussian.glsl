//!SIG 0x0 32 8 1 15 4 1 1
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
uniform highp vec4 nb_ProgramLocal10;
uniform highp vec4 nb_ProgramLocal11;
uniform highp vec4 nb_ProgramLocal12;
uniform highp vec4 nb_ProgramLocal13;
uniform highp vec4 nb_ProgramLocal14;
varying highp vec4 nb_TexCoord0;
const highp vec4 c0 = vec4(0.0, 1.0, 0.041666668, 0.125);
//!INCLUDE VxNbDepthFocus
highp vec4 vxTap(highp vec2 o, highp vec2 p, highp float r)
{
    return texture2D(nb_Texture0, (p + r * o + nb_ProgramLocal14.xy) * nb_ProgramLocal14.zw);
}
void main()
{
    highp vec4 p = vec4(nb_TexCoord0.xy, c0.x, c0.y);
    highp vec4 e = vxTransform(nb_ProgramLocal10, nb_ProgramLocal11, nb_ProgramLocal12, nb_ProgramLocal13, p);
    highp float d = e.w > c0.x ? length(e.xyz / e.w) : nb_ProgramLocal9.y;
    d = max(min(d, nb_ProgramLocal9.y), c0.y);
    highp float r = min(min(vxFocusBlur(d, nb_ProgramLocal8), nb_ProgramLocal8.z), nb_ProgramLocal9.w) * c0.z;
    highp vec4 r0 = vxTap(nb_ProgramLocal0.xy, p.xy, r);
    r0 += vxTap(nb_ProgramLocal1.zw, p.xy, r);
    r0 += vxTap(nb_ProgramLocal2.xy, p.xy, r);
    r0 += vxTap(nb_ProgramLocal3.xy, p.xy, r);
    r0 += vxTap(nb_ProgramLocal4.xy, p.xy, r);
    r0 += vxTap(nb_ProgramLocal5.xy, p.xy, r);
    r0 += vxTap(nb_ProgramLocal6.xy, p.xy, r);
    r0 += vxTap(nb_ProgramLocal7.xy, p.xy, r);
    gl_FragColor = r0 * c0.w;
}
