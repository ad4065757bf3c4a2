#version 330 core

uniform vec4 overwriteColor;

out vec4 fragColor;

void main()
{
    fragColor = vec4(overwriteColor.rgb, 1.0);
}
