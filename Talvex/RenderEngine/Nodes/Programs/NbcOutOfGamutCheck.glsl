//!SIG 0x0 4 1 1 1 1 1 1
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
varying highp vec4 nb_TexCoord0;
const highp vec4 c0 = vec4(0.0, 1.0, 0.0, 0.0);
void main()
{
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    gl_FragColor = vec4(dot(max(-r0.xyz, vec3(c0.x)), nb_ProgramLocal0.xyz), c0.x, c0.x, c0.y);
}
