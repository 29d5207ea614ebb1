//!SIG 0x0 4 2 1 1 2 2 2
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform highp vec4 nb_ProgramLocal0;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
const highp vec4 c0 = vec4(1.0, 0.0, 0.0, 0.0);
void main()
{
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec4 r1 = texture2D(nb_Texture1, nb_TexCoord1.xy);
    gl_FragColor = r0 * (c0.x - nb_ProgramLocal0.w) + r1 * nb_ProgramLocal0;
}
