//!SIG 0x0 3 1 1 0 1 1 1
uniform defaultp sampler2D nb_Texture0;
varying highp vec4 nb_TexCoord0;
const highp vec4 c0 = vec4(0.0, 0.0, 0.0, 0.0);
void main()
{
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    gl_FragColor = r0.w == c0.x ? c0 : r0 / r0.w;
}
