//!SIG 0x707 9 3 0 4 3 3 3
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform defaultp sampler2D nb_Texture2;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
uniform highp vec4 nb_ProgramLocal3;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
varying highp vec4 nb_TexCoord2;
void main()
{
    highp vec4 p = vec4(nb_TexCoord0.xy, 0.0, 1.0);
    highp vec4 a = texture2D(nb_Texture0, (p.xy + nb_ProgramLocal3.xy) * nb_ProgramLocal3.zw);
    highp vec4 b = texture2D(nb_Texture1, nb_TexCoord1.xy);
    highp float w = texture2D(nb_Texture2, nb_TexCoord2.xy).x * nb_ProgramLocal0.x;
    gl_FragColor = b + (a - b) * w;
    gl_FragDepth = (dot(p, nb_ProgramLocal1) / dot(p, nb_ProgramLocal2)) * p.w;
}
