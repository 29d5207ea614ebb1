//!SIG 0x0 3 1 1 1 1 1 1
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
varying highp vec4 nb_TexCoord0;
const highp vec4 c0 = vec4(1.0, -2.0, 0.0, 0.0);
void main()
{
    highp float a = texture2D(nb_Texture0, nb_TexCoord0.xy).w;
    gl_FragColor = vec4((c0.x + c0.y * a) * nb_ProgramLocal0.xyz + vec3(a), c0.x);
}
