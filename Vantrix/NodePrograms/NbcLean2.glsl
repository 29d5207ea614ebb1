//!SIG 0x101 4 1 0 0 2 1 1
uniform defaultp sampler2D nb_Texture0;
varying highp vec4 nb_TexCoord0;
void main()
{
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    highp vec2 b = vec2(r0.x / r0.z, r0.y / r0.z);
    gl_FragColor = vec4(b, b * b);
}
