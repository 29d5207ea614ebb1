//!SIG 0x202 78 24 1 30 4 2 2
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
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
uniform highp vec4 nb_ProgramLocal15;
uniform highp vec4 nb_ProgramLocal16;
uniform highp vec4 nb_ProgramLocal17;
uniform highp vec4 nb_ProgramLocal18;
uniform highp vec4 nb_ProgramLocal19;
uniform highp vec4 nb_ProgramLocal20;
uniform highp vec4 nb_ProgramLocal21;
uniform highp vec4 nb_ProgramLocal22;
uniform highp vec4 nb_ProgramLocal23;
uniform highp vec4 nb_ProgramLocal24;
uniform highp vec4 nb_ProgramLocal25;
uniform highp vec4 nb_ProgramLocal26;
uniform highp vec4 nb_ProgramLocal27;
uniform highp vec4 nb_ProgramLocal28;
uniform highp vec4 nb_ProgramLocal29;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
const highp vec4 c0 = vec4(0.0, 1.0, 0.0, 0.0);
//!INCLUDE VxNbDepthFocus
highp vec4 vxTap(highp vec4 tap, highp vec2 p, highp float r)
{
    return tap.w * texture2D(nb_Texture0, (p + r * tap.xy + nb_ProgramLocal29.xy) * nb_ProgramLocal29.zw);
}
void main()
{
    highp vec4 p = vec4(nb_TexCoord0.xy, c0.x, c0.y);
    highp vec4 e = vxTransform(nb_ProgramLocal25, nb_ProgramLocal26, nb_ProgramLocal27, nb_ProgramLocal28, p);
    highp float d = max(length(e.xyz / e.w), c0.y);
    highp float r = abs(min(vxFocusBlur(d, nb_ProgramLocal24), nb_ProgramLocal24.z) / nb_ProgramLocal24.w);
    highp vec4 r0 = nb_ProgramLocal23 * texture2D(nb_Texture1, nb_TexCoord1.xy);
    r0 += vxTap(nb_ProgramLocal0, p.xy, r);
    r0 += vxTap(nb_ProgramLocal1, p.xy, r);
    r0 += vxTap(nb_ProgramLocal2, p.xy, r);
    r0 += vxTap(nb_ProgramLocal3, p.xy, r);
    r0 += vxTap(nb_ProgramLocal4, p.xy, r);
    r0 += vxTap(nb_ProgramLocal5, p.xy, r);
    r0 += vxTap(nb_ProgramLocal6, p.xy, r);
    r0 += vxTap(nb_ProgramLocal7, p.xy, r);
    r0 += vxTap(nb_ProgramLocal8, p.xy, r);
    r0 += vxTap(nb_ProgramLocal9, p.xy, r);
    r0 += vxTap(nb_ProgramLocal10, p.xy, r);
    r0 += vxTap(nb_ProgramLocal11, p.xy, r);
    r0 += vxTap(nb_ProgramLocal12, p.xy, r);
    r0 += vxTap(nb_ProgramLocal13, p.xy, r);
    r0 += vxTap(nb_ProgramLocal14, p.xy, r);
    r0 += vxTap(nb_ProgramLocal15, p.xy, r);
    r0 += vxTap(nb_ProgramLocal16, p.xy, r);
    r0 += vxTap(nb_ProgramLocal17, p.xy, r);
    r0 += vxTap(nb_ProgramLocal18, p.xy, r);
    r0 += vxTap(nb_ProgramLocal19, p.xy, r);
    r0 += vxTap(nb_ProgramLocal20, p.xy, r);
    r0 += vxTap(nb_ProgramLocal21, p.xy, r);
    r0 += vxTap(nb_ProgramLocal22, p.xy, r);
    gl_FragColor = r0;
}
