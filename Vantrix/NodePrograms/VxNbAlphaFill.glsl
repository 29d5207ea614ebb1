//!SIG 0x101 3 1 1 2 1 1 1
uniform defaultp sampler2D nb_Texture0;
uniform highp vec4 nb_ProgramLocal0;
uniform highp vec4 nb_ProgramLocal1;
varying highp vec4 nb_TexCoord0;
void main()
{
    highp vec4 r0 = texture2D(nb_Texture0, nb_TexCoord0.xy);
    r0.x = clamp(r0.w * nb_ProgramLocal1.x, 0.0, 1.0);
    gl_FragColor = r0.x * nb_ProgramLocal0;
}
