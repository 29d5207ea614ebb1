//!SIG 0 1 0 0 1 0 0 0
uniform highp vec4 nb_ProgramLocal0;
void main()
{
    gl_FragColor = nb_ProgramLocal0;
}
