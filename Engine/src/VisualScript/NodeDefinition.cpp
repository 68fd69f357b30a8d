/*
 * Builds the pin descriptions that node types are declared with, and lets a node body reach the
 * bound services without testing for null. The public makers fix the pin type, supply a default
 * value and go through MakePin. A context with no services answers with one shared object in place
 * of a null reference.
 */
#include "VisualScript/NodeDefinition.h"

#include "Scripting/ScriptServices.h"

namespace Orvek::VisualScript {

namespace {

PinDefinition MakePin(const std::string& name, PinType type, PinDirection direction, Value defaultValue)
{
    return PinDefinition{name, type, direction, std::move(defaultValue)};
}

// Services() returns a reference to this object, so it needs static lifetime; a local would
// dangle.
const Scripting::ScriptServices kNoServices;

} // namespace

const Scripting::ScriptServices& ExecutionContext::Services() const
{
    return services != nullptr ? *services : kNoServices;
}

PinDefinition MakeExecInputPin(const std::string& name)
{
    return MakePin(name, PinType::Exec, PinDirection::Input, false);
}

PinDefinition MakeExecOutputPin(const std::string& name)
{
    return MakePin(name, PinType::Exec, PinDirection::Output, false);
}

PinDefinition MakeBoolPin(const std::string& name, PinDirection direction, bool defaultValue)
{
    return MakePin(name, PinType::Bool, direction, defaultValue);
}

PinDefinition MakeIntPin(const std::string& name, PinDirection direction, int32_t defaultValue)
{
    // The index picks the variant alternative by position, so it must follow the order of Value's
    // alternatives: 1 int32_t, 2 float, 3 string, 7 uint64_t.
    return MakePin(name, PinType::Int, direction, Value(std::in_place_index<1>, defaultValue));
}

PinDefinition MakeFloatPin(const std::string& name, PinDirection direction, float defaultValue)
{
    return MakePin(name, PinType::Float, direction, Value(std::in_place_index<2>, defaultValue));
}

PinDefinition MakeStringPin(const std::string& name, PinDirection direction, const std::string& defaultValue)
{
    return MakePin(name, PinType::String, direction, Value(std::in_place_index<3>, defaultValue));
}

PinDefinition MakeVector2Pin(const std::string& name, PinDirection direction, const Math::Vector2& defaultValue)
{
    return MakePin(name, PinType::Vector2, direction, defaultValue);
}

PinDefinition MakeVector3Pin(const std::string& name, PinDirection direction, const Math::Vector3& defaultValue)
{
    return MakePin(name, PinType::Vector3, direction, defaultValue);
}

PinDefinition MakeEntityPin(const std::string& name, PinDirection direction)
{
    return MakePin(name, PinType::Entity, direction, Value(std::in_place_index<7>, uint64_t{0}));
}

PinDefinition MakeAnyPin(const std::string& name, PinDirection direction)
{
    // An unlinked Any input therefore delivers the Bool false, not an empty value.
    return MakePin(name, PinType::Any, direction, false);
}

} // namespace Orvek::VisualScript
