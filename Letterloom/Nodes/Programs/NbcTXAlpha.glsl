//!SIG 0x0 2 1 0 1 1 1 1
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
varying highp vec4 nb_TexCoord0;
void main()
{
    gl_FragColor = texture2D(nb_Texture0, nb_TexCoord0.xy) * nb_ProgramLocal0;
}
