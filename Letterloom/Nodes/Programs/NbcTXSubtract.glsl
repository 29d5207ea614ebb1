//!SIG 0x0 3 2 0 0 2 2 2
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
void main()
{
    gl_FragColor = texture2D(nb_Texture0, nb_TexCoord0.xy) - texture2D(nb_Texture1, nb_TexCoord1.xy);
}
