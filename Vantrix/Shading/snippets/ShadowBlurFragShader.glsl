// Separable blur of a shadow texture along directionUV (a 9-tap Gaussian).
uniform sampler2D texture;
uniform vec2 directionUV;
uniform bool preserveEnergy;

void main()
{
    float weights[5];
    weights[0] = 0.2270270270;
    weights[1] = 0.1945945946;
    weights[2] = 0.1216216216;
    weights[3] = 0.0540540541;
    weights[4] = 0.0162162162;
    vec2 uv = gl_TexCoord[0].xy;
    vec4 sum = texture2D(texture, uv) * weights[0];
    float total = weights[0];
    for (int i = 1; i < 5; i++) {
        vec2 offset = directionUV * float(i);
        sum += texture2D(texture, uv + offset) * weights[i];
        sum += texture2D(texture, uv - offset) * weights[i];
        total += 2.0 * weights[i];
    }
    gl_FragColor = preserveEnergy ? sum / total : sum;
}
