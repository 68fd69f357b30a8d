#pragma once

#include "Scripting/ScriptBindingsRender.h"

namespace Orvek::ECS {
class RenderSystem;
}

/// The render system's settings as the Render_* script functions reach them. Every write goes through the
/// system's whole-settings call, so the shadow map and the pipelines follow the way a scene's settings make them.
class RenderScriptSettings final : public Orvek::Scripting::ScriptRenderSettings {
public:
    explicit RenderScriptSettings(Orvek::ECS::RenderSystem& renderSystem) : m_RenderSystem(renderSystem) {}
    float Get(Orvek::Scripting::RenderFloat setting) const override;
    void Set(Orvek::Scripting::RenderFloat setting, float value) override;
    Orvek::Math::Vector3 Get(Orvek::Scripting::RenderColor setting) const override;
    void Set(Orvek::Scripting::RenderColor setting, const Orvek::Math::Vector3& value) override;
    bool Get(Orvek::Scripting::RenderSwitch setting) const override;
    void Set(Orvek::Scripting::RenderSwitch setting, bool value) override;

private:
    Orvek::ECS::RenderSystem& m_RenderSystem;
};
