//!SIG 0x0 30 8 1 3 4 8 1
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
uniform highp vec4 nb_ProgramLocal2;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
varying highp vec4 nb_TexCoord2;
varying highp vec4 nb_TexCoord3;
varying highp vec4 nb_TexCoord4;
varying highp vec4 nb_TexCoord5;
varying highp vec4 nb_TexCoord6;
varying highp vec4 nb_TexCoord7;
const highp vec4 c0 = vec4(2.0, 0.25, 0.0, 1.0);
void main()
{
    highp float h0 = dot(texture2D(nb_Texture0, nb_TexCoord0.xy), nb_ProgramLocal2);
    highp float h1 = dot(texture2D(nb_Texture0, nb_TexCoord1.xy), nb_ProgramLocal2);
    highp float h2 = dot(texture2D(nb_Texture0, nb_TexCoord2.xy), nb_ProgramLocal2);
    highp float h3 = dot(texture2D(nb_Texture0, nb_TexCoord3.xy), nb_ProgramLocal2);
    highp float h4 = dot(texture2D(nb_Texture0, nb_TexCoord4.xy), nb_ProgramLocal2);
    highp float h5 = dot(texture2D(nb_Texture0, nb_TexCoord5.xy), nb_ProgramLocal2);
    highp float h6 = dot(texture2D(nb_Texture0, nb_TexCoord6.xy), nb_ProgramLocal2);
    highp float h7 = dot(texture2D(nb_Texture0, nb_TexCoord7.xy), nb_ProgramLocal2);
    highp float gx = (c0.x * h0 + h4 + h5) - (c0.x * h1 + h6 + h7);
    highp float gy = (c0.x * h2 + h4 + h7) - (c0.x * h3 + h5 + h6);
    highp float f = nb_ProgramLocal0.z * c0.y;
    if (nb_ProgramLocal1.x < c0.z)
        f = -f;
    highp vec3 n = vec3(gx * f, gy * f, c0.w);
    gl_FragColor = vec4(n * inversesqrt(dot(n, n)), c0.w);
}
