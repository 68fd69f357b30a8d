/*
 * Makes the kernels of Math/Noise.h callable from AngelScript by listing each one beside its
 * script declaration and registering the whole table in one call.
 */
#include "Scripting/ScriptBindingsNoise.h"

#include <angelscript.h>

#include "Math/Noise.h"
#include "Scripting/ScriptRegistration.h"

namespace Orvek::Scripting {

// No wrapper stands between script and kernel, so arguments arrive unchecked and a kernel whose
// C++ signature changes needs its row changed too. The 2D rows begin with two coordinates and the
// 3D rows with three, and every row ends with the uint seed, which a script must pass because no
// declaration gives it a default.
void RegisterNoiseBindings(asIScriptEngine* engine)
{
    // In registration order; each script function is the kernel itself.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("float Noise_Value2D(float, float, uint)", Noise::Value2D),
        ORVEK_SCRIPT_ROW("float Noise_Perlin2D(float, float, uint)", Noise::Perlin2D),
        ORVEK_SCRIPT_ROW("float Noise_Simplex2D(float, float, uint)", Noise::Simplex2D),
        ORVEK_SCRIPT_ROW("float Noise_Worley2D(float, float, uint)", Noise::Worley2D),
        ORVEK_SCRIPT_ROW("float Noise_Value3D(float, float, float, uint)", Noise::Value3D),
        ORVEK_SCRIPT_ROW("float Noise_Perlin3D(float, float, float, uint)", Noise::Perlin3D),
        ORVEK_SCRIPT_ROW("float Noise_Simplex3D(float, float, float, uint)", Noise::Simplex3D),
        ORVEK_SCRIPT_ROW("float Noise_Worley3D(float, float, float, uint)", Noise::Worley3D),
        ORVEK_SCRIPT_ROW("float Noise_FBM2D(float, float, int, float, float, float, uint)", Noise::FBM2D),
        ORVEK_SCRIPT_ROW("float Noise_Ridged2D(float, float, int, float, float, float, uint)", Noise::Ridged2D),
        ORVEK_SCRIPT_ROW("float Noise_Billow2D(float, float, int, float, float, float, uint)", Noise::Billow2D),
        ORVEK_SCRIPT_ROW("float Noise_FBM3D(float, float, float, int, float, float, float, uint)", Noise::FBM3D),
        ORVEK_SCRIPT_ROW("float Noise_Ridged3D(float, float, float, int, float, float, float, uint)", Noise::Ridged3D),
        ORVEK_SCRIPT_ROW("float Noise_Billow3D(float, float, float, int, float, float, float, uint)", Noise::Billow3D),
        ORVEK_SCRIPT_ROW("float Noise_DomainWarp2D(float, float, float, float, uint)", Noise::DomainWarp2D),
        ORVEK_SCRIPT_ROW("float Noise_DomainWarp3D(float, float, float, float, float, uint)", Noise::DomainWarp3D),
    };
    // The table is handed over whole, together with the name of this function for the helper's
    // use.
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterNoiseBindings", kRows);
}

} // namespace Orvek::Scripting
