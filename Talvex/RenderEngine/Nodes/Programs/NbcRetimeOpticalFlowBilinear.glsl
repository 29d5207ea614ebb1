//!SIG 0x0 31 9 1 5 12 2 3
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform defaultp sampler2D nb_Texture2;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
uniform highp vec4 nb_ProgramLocal4;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
const highp vec4 c0 = vec4(0.0, 0.5, 1.0, 0.0);
highp vec4 bilinear(sampler2D t, highp vec4 place, highp vec2 q)
{
    highp vec2 r0 = q - c0.y;
    highp vec2 r1 = floor(r0);
    highp vec2 r2 = r0 - r1;
    highp vec2 r3 = r1 + c0.y + place.xy;
    highp vec4 r4 = texture2D(t, r3 * place.zw);
    highp vec4 r5 = texture2D(t, (r3 + c0.zx) * place.zw);
    highp vec4 r6 = texture2D(t, (r3 + c0.xz) * place.zw);
    highp vec4 r7 = texture2D(t, (r3 + c0.zz) * place.zw);
    highp vec4 r8 = r4 + (r5 - r4) * r2.x;
    highp vec4 r9 = r6 + (r7 - r6) * r2.x;
    return r8 + (r9 - r8) * r2.y;
}
void main()
{
    highp vec4 r0 = texture2D(nb_Texture2, nb_TexCoord1.xy) * nb_ProgramLocal2;
    highp vec2 r1 = nb_ProgramLocal0.z < c0.x ? r0.zw : r0.xy;
    highp vec2 r2 = clamp(nb_TexCoord0.xy + nb_ProgramLocal0.x * r1, nb_ProgramLocal1.xy, nb_ProgramLocal1.zw);
    highp vec2 r3 = clamp(nb_TexCoord0.xy - nb_ProgramLocal0.y * r1, nb_ProgramLocal1.xy, nb_ProgramLocal1.zw);
    highp vec4 r4 = bilinear(nb_Texture0, nb_ProgramLocal3, r2);
    highp vec4 r5 = bilinear(nb_Texture1, nb_ProgramLocal4, r3);
    gl_FragColor = r4 + nb_ProgramLocal0.x * (r5 - r4);
}
