/*
 * Publishes script functions that read and write single fields of the tether, grabbable, stem and
 * jelly components. There is no logic of its own here: the generic accessors take an entity id,
 * find the component and touch one field, and the table gives these accessors their script names.
 */
#include "Scripting/ScriptBindingsFlower.h"

#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "Scripting/ScriptComponentAccessors.h"
#include "Scripting/ScriptRegistration.h"

namespace Orvek::Scripting {

// Several script names differ from the field behind them: tension is stretchRatio, parts removed
// is pluckedCount, and evaluated is hasScore. Since a missing component reads as zero, a score of
// 0 is ambiguous; Flower_HasStem tells a real 0 from an absent stem. Changing a field's type means
// changing the type in its declaration string too.
void RegisterFlowerBindings(asIScriptEngine* engine)
{
    using namespace Accessors;
    using T = ECS::TetherComponent;
    using G = ECS::GrabbableComponent;
    using S = ECS::FlowerStemComponent;
    using J = ECS::JellyMeshComponent;
    // An entity without the component gives the zero value, not the component's default.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("float Flower_GetTension(uint64)", Get<&T::stretchRatio>),
        ORVEK_SCRIPT_ROW("bool Flower_IsBroken(uint64)", Get<&T::broken>),
        ORVEK_SCRIPT_ROW("bool Flower_JustBroke(uint64)", Get<&T::breakReported>),
        ORVEK_SCRIPT_ROW("void Flower_SetMaxDistance(uint64, float)", Set<&T::maxDistance>),
        ORVEK_SCRIPT_ROW("float Flower_GetMaxDistance(uint64)", Get<&T::maxDistance>),
        ORVEK_SCRIPT_ROW("void Flower_SetSpringK(uint64, float)", Set<&T::autoSpringK>),
        ORVEK_SCRIPT_ROW("void Flower_SetDamping(uint64, float)", Set<&T::autoDamping>),
        ORVEK_SCRIPT_ROW("bool Flower_IsGrabbed(uint64)", Get<&G::isGrabbed>),
        ORVEK_SCRIPT_ROW("void Flower_SetGrabRadius(uint64, float)", Set<&G::grabRadius>),
        ORVEK_SCRIPT_ROW("float Flower_GetGrabRadius(uint64)", Get<&G::grabRadius>),
        ORVEK_SCRIPT_ROW("void Flower_SetGrabSpring(uint64, float)", Set<&G::grabSpring>),
        ORVEK_SCRIPT_ROW("float Flower_GetGrabSpring(uint64)", Get<&G::grabSpring>),
        ORVEK_SCRIPT_ROW("float Flower_GetScore(uint64)", Get<&S::score>),
        ORVEK_SCRIPT_ROW("int Flower_GetPartsRemoved(uint64)", Get<&S::pluckedCount>),
        ORVEK_SCRIPT_ROW("bool Flower_IsEvaluated(uint64)", Get<&S::hasScore>),
        ORVEK_SCRIPT_ROW("void Flower_SetSapColor(uint64, float, float, float)", SetXYZ<&S::sapColor>),
        ORVEK_SCRIPT_ROW("void Flower_SetLiquidIntensity(uint64, float)", Set<&S::liquidIntensity>),
        ORVEK_SCRIPT_ROW("void Flower_SetGroundLevel(uint64, float)", Set<&S::groundLevel>),
        ORVEK_SCRIPT_ROW("void Flower_SetJellyStiffness(uint64, float)", Set<&J::springStiffness>),
        ORVEK_SCRIPT_ROW("void Flower_SetJellyDamping(uint64, float)", Set<&J::damping>),
        ORVEK_SCRIPT_ROW("bool Flower_HasTether(uint64)", Has<T>),
        ORVEK_SCRIPT_ROW("bool Flower_HasGrabbable(uint64)", Has<G>),
        ORVEK_SCRIPT_ROW("bool Flower_HasStem(uint64)", Has<S>),
        ORVEK_SCRIPT_ROW("bool Flower_HasJelly(uint64)", Has<J>),
    };
    // No row count is passed, so adding a function takes only a new row in the table.
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterFlowerBindings", kRows);
}

} // namespace Orvek::Scripting
