#include <algorithm>

#include "ECS/Components/GameplayComponents.h"
#include "ECS/World.h"
#include "GamePlayer.h"
#include "Physics/IPhysicsBackend.h"
#include "Platform/Input.h"
#include "Platform/Window.h"
#include "Renderer/FreeFlyCamera.h"
#include "Scripting/ScriptBindings.h"

namespace {

constexpr int32_t kGraveAccentKey = 96;

void RegenerateResources(Orvek::ECS::World& world, float dt)
{
    for (const Orvek::ECS::Entity entity : world.GetEntitiesWith<Orvek::ECS::ResourceComponent>()) {
        auto* resource = world.GetComponent<Orvek::ECS::ResourceComponent>(entity);
        if (resource == nullptr) {
            continue;
        }
        resource->regenTimer += dt;
        if (resource->regenTimer >= resource->regenDelay && resource->currentValue < resource->maxValue) {
            resource->currentValue = std::min(resource->maxValue, resource->currentValue + resource->regenRate * dt);
            if (resource->isDepleted && resource->currentValue >= resource->depletedThreshold) {
                resource->isDepleted = false;
            }
        }
    }
}

} // namespace

void GamePlayer::Update(float dt)
{
    if (!initialized) {
        return;
    }
    if (fullscreenChangePending) {
        fullscreenChangePending = false;
        if (m_Window) {
            m_Window->SetFullscreen(requestedFullscreen);
        }
    }
    if (Orvek::Input::IsKeyPressed(kGraveAccentKey)) {
        consoleOpen = !consoleOpen;
        if (consoleOpen) {
            consoleInput.clear();
            consoleHistoryCursor = -1;
        }
    }
    if (splashPending) {
        EndSplashScreen();
        return;
    }

    // Audio, audio graph and MIDI step here every frame once they are part of the player.
    inputActions.Update();
    // Escape drives the menus (DecideMenuEscape) and animators advance here, menus open or not.

    // Only a drawn notice can be dismissed, so without a GUI layer it must not hold the game for ever.
    const bool noticeShown = overlaysDrawn && contentWarning.IsVisible();
    if (!gameStarted || noticeShown) {
        return;
    }
    if (physics3D) {
        physics3D->Step(dt);
    }
    // The 2D back-end steps here once it exists.
    // Nothing consumes the 3D contacts yet; without this the list would grow every frame.
    if (physics3D) {
        physics3D->ClearContacts();
    }
    // Contact rules and controllers step here.
    if (freeFlyCamera && freeFlyCamera->IsEnabled()) {
        freeFlyCamera->Update(dt);
    }
    // Fixed steps, updates, coroutines and late updates; scene loads and destruction the scripts asked for
    // wait until their pass is over, so no script component is replaced under a running script.
    Orvek::Scripting::AdvanceScriptTime(dt);
    scriptSystem.Update(dt);
    coroutines.ProcessEndOfFrame();
    Orvek::Scripting::RunDeferredScriptActions();
    // Gameplay, AI, world simulation, post-processing inputs, accessibility services, network,
    // saves and the game rules follow here.
    RegenerateResources(*world, dt);
}
