//!SIG 0x0 9 2 1 2 2 2 2
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
const highp vec4 c0 = vec4(1.0, -2.0, 2.0, 0.0);
void main()
{
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp float m = dot(r0, nb_ProgramLocal0) * nb_ProgramLocal1.y;
    highp float y = m + nb_ProgramLocal1.x * (c0.x + c0.y * m);
    highp float z = nb_ProgramLocal1.z > 0.0 ? c0.x - y : y;
    z = nb_ProgramLocal1.z - c0.z < 0.0 ? z : y;
    gl_FragColor = vec4(nb_ProgramLocal1.w > 0.0 ? vec4(z) : y * texture2D(nb_Texture1, nb_TexCoord1.xy));
}
