//!SIG 0x101 8 1 1 1 1 1 1
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
varying highp vec4 nb_TexCoord0;
const highp vec4 c0 = vec4(2.0, 1.0, 0.0, 0.0);
void main()
{
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec3 n = vec3(c0.x * r0.xy - c0.y, r0.z);
    if (nb_ProgramLocal0.x < c0.z)
        n.x = -n.x;
    if (nb_ProgramLocal0.y < c0.z)
        n.y = -n.y;
    gl_FragColor = vec4(n * inversesqrt(dot(n, n)), c0.y);
}
