//!SIG 0x707 5 3 0 0 3 3 3
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform defaultp sampler2D nb_Texture2;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
varying highp vec4 nb_TexCoord2;
void main()
{
    highp vec4 a = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec4 b = texture2D(nb_Texture1, nb_TexCoord1.xy);
    highp vec4 m = texture2D(nb_Texture2, nb_TexCoord2.xy);
    gl_FragColor = a + m.w * (b - a);
}
