//!SIG 0x0 3 1 0 1 1 1 1
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
varying highp vec4 nb_TexCoord0;
void main()
{
    highp float k = nb_ProgramLocal0.w * texture2D(nb_Texture0, nb_TexCoord0.xy).w;
    gl_FragColor = vec4(nb_ProgramLocal0.xyz * k, k);
}
