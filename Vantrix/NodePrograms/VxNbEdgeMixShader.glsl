//!SIG 0x707 6 3 0 1 3 3 3
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform defaultp sampler2D nb_Texture2;
uniform highp vec4 nb_ProgramLocal0;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
varying highp vec4 nb_TexCoord2;
void main()
{
    highp vec4 a = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec4 b = texture2D(nb_Texture1, nb_TexCoord1.xy);
    highp float w = texture2D(nb_Texture2, nb_TexCoord2.xy).x * nb_ProgramLocal0.x;
    gl_FragColor = b + (a - b) * w;
}
