//!SIG 0x0 4 2 1 0 2 3 2
uniform defaultp sampler2D nb_Texture0;
uniform defaultp sampler2D nb_Texture1;
varying highp vec4 nb_TexCoord0;
varying highp vec4 nb_TexCoord1;
varying highp vec4 nb_TexCoord2;
const highp vec4 c0 = vec4(0.5, 0.0, 0.0, 0.0);
void main()
{
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec4 r1 = texture2D(nb_Texture1, nb_TexCoord1.xy);
    highp float odd = fract(c0.x * nb_TexCoord2.y);
    gl_FragColor = odd >= c0.x ? r0 : r1;
}
