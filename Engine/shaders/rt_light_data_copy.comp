#version 460
// Copies every member of the ray-tracing frame block out in declaration order, so a test can compare the block
// the shaders see with the record the host wrote.
#include "rt_common.glsl"

layout(local_size_x = 1) in;
layout(set = 0, binding = 9, std430) writeonly buffer Copied
{
    uint words[];
}
copied;

uint n = 0u;
void Put(float value) { copied.words[n++] = floatBitsToUint(value); }
void Put(uint value) { copied.words[n++] = value; }
void Put(int value) { copied.words[n++] = uint(value); }
void Put(vec4 value)
{
    for (int i = 0; i < 4; ++i) {
        Put(value[i]);
    }
}

void main()
{
    Put(uLight.lightDir);
    Put(uLight.lightColor);
    for (int column = 0; column < 4; ++column) {
        Put(uLight.invViewProj[column]);
    }
    Put(uLight.screenSize.x);
    Put(uLight.screenSize.y);
    Put(uLight.frameCount);
    Put(uLight.shadowRadius);
    Put(uLight.fireflyClamp);
    Put(uLight.enableNEE);
    Put(uLight.enableMIS);
    Put(uLight.rrMinBounce);
    Put(uLight.rrMinProb);
    Put(uLight.directionalLightCount);
    Put(uLight.pointLightCount);
    Put(uLight.spotLightCount);
    Put(uLight.maxBounces);
    Put(uLight.accumulatedSamples);
    Put(uLight.sdfFallback);
    Put(uLight.sdfMaxDistance);
    Put(uLight.cameraPos);
    Put(uLight.reflectionMaxDistance);
    Put(uLight.translucencyMaxDistance);
    Put(uLight.causticsMaxDistance);
    Put(uLight.aoRadius);
    Put(uLight.aoPower);
    Put(uLight.giMaxDistance);
    Put(uLight.giIntensity);
    Put(uLight.lightDataPad);
}
