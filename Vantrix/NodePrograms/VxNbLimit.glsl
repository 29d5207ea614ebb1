//!SIG 0x303 5 2 1 0 2 2 2
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
const highp vec4 c0 = vec4(1e-7, 0.0, 0.0, 0.0);
void main()
{
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec4 r1 = texture2D(nb_Texture1, nb_TexCoord1.xy);
    gl_FragColor = r1 * ((r0.w + c0.x) / (r1.w + c0.x));
}
