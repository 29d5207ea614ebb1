//!SIG 0x303 6 2 0 3 2 3 2
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
varying highp vec4 nb_TexCoord2;
void main()
{
    highp vec4 p = vec4(nb_TexCoord2.xy, 0.0, 1.0);
    gl_FragColor = texture2D(nb_Texture0, nb_TexCoord0.xy) * texture2D(nb_Texture1, nb_TexCoord1.xy) *
                   nb_ProgramLocal0;
    gl_FragDepth = dot(p, nb_ProgramLocal1) / dot(p, nb_ProgramLocal2);
}
