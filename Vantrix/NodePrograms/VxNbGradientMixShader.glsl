//!SIG 0x303 8 3 0 3 4 3 3
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform defaultp sampler2D nb_Texture2;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
varying highp vec4 nb_TexCoord2;
void main()
{
    highp vec4 p = vec4(nb_TexCoord2.xy, 0.0, 1.0);
    highp float u = max(min(dot(nb_ProgramLocal0, p), nb_ProgramLocal1.y), nb_ProgramLocal1.x);
    highp float f = texture2D(nb_Texture2, (vec2(u, nb_ProgramLocal1.y) + nb_ProgramLocal2.xy) * nb_ProgramLocal2.zw).x;
    highp vec4 a = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec4 b = texture2D(nb_Texture1, nb_TexCoord1.xy);
    gl_FragColor = a + f * (b - a);
}
