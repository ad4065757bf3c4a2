#version 330 core

// Point-cloud vertex stage: one 19-byte record per point (position, colour,
// cell index). Points outside [minZ, maxZ] get the index -1, which the
// fragment stage discards.
in vec3 vertexPosition;
in vec3 vertexColor;
in float vertexIndex;

out vec3 worldPosition;
out vec3 color;
flat out float index;

uniform mat4 modelMatrix;
uniform mat4 modelViewProjection;

uniform float minDist;
uniform float maxDist;
uniform float blockSize;
uniform float minZ;
uniform float maxZ;
uniform float pointSize;

void main()
{
    worldPosition = vec3(modelMatrix * vec4(vertexPosition, 1.0));
    color = vertexColor;
    index = vertexIndex;

    gl_Position = modelViewProjection * vec4(vertexPosition, 1.0);
    gl_PointSize = pointSize;

    if (worldPosition.z < minZ || worldPosition.z > maxZ)
        index = -1.0;

    // A size below one pixel asks for a size that grows with depth.
    if (pointSize < 1.0) {
        float d = gl_Position.z;
        gl_PointSize = d > 75.0 ? 4.0 : 1.0 + 3.0 * (d - 5.0) / 70.0;
    }
}
