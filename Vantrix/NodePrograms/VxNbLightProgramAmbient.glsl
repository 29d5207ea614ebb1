//!SIG 0x1 3 1 0 1 1 1 1
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
varying highp vec4 nb_TexCoord0;
void main()
{
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    gl_FragColor = vec4(r0.xyz + nb_ProgramLocal0.xyz, r0.w);
}
