//!SIG 0x101 4 1 0 0 1 1 1
uniform defaultp sampler2D nb_Texture0;
varying highp vec4 nb_TexCoord0;
void main()
{
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    gl_FragColor = vec4(r0.xyz, (r0.x / r0.z) * (r0.y / r0.z));
}
