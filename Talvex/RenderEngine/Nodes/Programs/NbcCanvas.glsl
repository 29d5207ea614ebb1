//!SIG 0x0 24 1 1 7 5 2 1
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
uniform highp vec4 nb_ProgramLocal4;
uniform highp vec4 nb_ProgramLocal5;
uniform highp vec4 nb_ProgramLocal6;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
const highp vec4 c0 = vec4(0.5, 1.0, 0.0, 0.0);
void main()
{
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec2 p = nb_TexCoord1.xy;
    highp vec2 f = fract((p - nb_ProgramLocal4.xy) / nb_ProgramLocal3.xy);
    highp vec2 s = sign(f - vec2(c0.x));
    highp vec4 k = nb_ProgramLocal0 + ((s.x * s.y + c0.y) * c0.x) * (nb_ProgramLocal1 - nb_ProgramLocal0);
    highp vec4 inside = r0 + k * (c0.y - r0.w);
    highp vec4 dim = r0 * nb_ProgramLocal6;
    highp vec4 solid = vec4(nb_ProgramLocal2.xyz, c0.y);
    highp vec4 o1 = dim + solid * (c0.y - dim.w);
    highp vec4 outside = o1 + nb_ProgramLocal2.w * (solid - o1);
    highp vec4 d2 = vec4(p - nb_ProgramLocal4.xy, nb_ProgramLocal4.zw - p);
    highp float d = min(min(d2.x, d2.y), min(d2.z, d2.w));
    highp float w = clamp(c0.x - d, c0.z, c0.y) * nb_ProgramLocal5.x;
    gl_FragColor = inside + w * (outside - inside);
}
