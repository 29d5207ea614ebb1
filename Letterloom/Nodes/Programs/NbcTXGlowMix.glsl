//!SIG 0x0 5 1 2 2 2 1 1
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
varying highp vec4 nb_TexCoord0;
const highp vec4 c0 = vec4(0.0, 0.0, 0.0, 0.0);
const highp vec4 c1 = vec4(1.0, 1.0, 1.0, 1.0);
void main()
{
    highp float a = texture2D(nb_Texture0, nb_TexCoord0.xy).w;
    highp vec4 k = clamp(a * nb_ProgramLocal0, c0, c1);
    highp vec4 g = nb_ProgramLocal1 * k;
    gl_FragColor = g * g.w;
}
