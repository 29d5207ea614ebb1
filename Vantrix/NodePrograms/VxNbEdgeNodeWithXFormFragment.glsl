//!SIG 0x303 6 2 0 6 3 2 2
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal5;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
void main()
{
    highp vec2 q = nb_TexCoord0.xy / nb_TexCoord0.w;
    highp vec4 a = texture2D(nb_Texture0, (q + nb_ProgramLocal5.xy) * nb_ProgramLocal5.zw);
    highp vec4 e = texture2D(nb_Texture1, nb_TexCoord1.xy);
    gl_FragColor = a * e * nb_ProgramLocal0;
}
