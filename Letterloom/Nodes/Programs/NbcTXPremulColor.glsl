//!SIG 0x0 2 0 0 1 1 0 0
uniform highp vec4 nb_ProgramLocal0;
void main()
{
    gl_FragColor = vec4(nb_ProgramLocal0.xyz * nb_ProgramLocal0.w, nb_ProgramLocal0.w);
}
