//!SIG 0x303 3 2 0 1 2 2 2
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform highp vec4 nb_ProgramLocal0;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
void main()
{
    highp vec4 a = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec4 e = texture2D(nb_Texture1, nb_TexCoord1.xy);
    gl_FragColor = a * e * nb_ProgramLocal0;
}
