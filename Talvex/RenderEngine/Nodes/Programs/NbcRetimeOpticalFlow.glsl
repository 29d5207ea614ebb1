//!SIG 0x0 9 3 1 5 6 2 3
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
const highp vec4 c0 = vec4(0.0, 0.0, 0.0, 0.0);
void main()
{
    highp vec4 r0 = texture2D(nb_Texture2, nb_TexCoord1.xy) * nb_ProgramLocal2;
    highp vec2 r1 = nb_ProgramLocal0.z < c0.x ? r0.zw : r0.xy;
    highp vec2 r2 = clamp(nb_TexCoord0.xy + nb_ProgramLocal0.x * r1, nb_ProgramLocal1.xy, nb_ProgramLocal1.zw);
    highp vec2 r3 = clamp(nb_TexCoord0.xy - nb_ProgramLocal0.y * r1, nb_ProgramLocal1.xy, nb_ProgramLocal1.zw);
    highp vec4 r4 = texture2D(nb_Texture0, (r2 + nb_ProgramLocal3.xy) * nb_ProgramLocal3.zw);
    highp vec4 r5 = texture2D(nb_Texture1, (r3 + nb_ProgramLocal4.xy) * nb_ProgramLocal4.zw);
    gl_FragColor = r4 + nb_ProgramLocal0.x * (r5 - r4);
}
