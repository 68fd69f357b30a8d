#pragma once

#include <memory>
#include <string>

#include "PlayerServices.h"

namespace Orvek::Scripting {
struct ScriptServices;
}

class PlayerFoldersService;
class WorldService;

namespace Orvek::Gameplay {
class TieredSaveSystem;
}
namespace Orvek::Scene {
class SceneSerializer;
}

/// The save system: meta values loaded at start-up and saved on every orderly exit, the timed auto-save while a
/// game is played, the scripts' slots. Saves name the scene last loaded (or the one a loaded slot names) and
/// carry its sky and render settings. A loaded slot applies none of them: the render system keeps those of the
/// scene last loaded from the game.
class SaveService final : public PlayerService {
public:
    explicit SaveService(PlayerServices& services);
    ~SaveService() override;
    /// What scripts reach of this service, into the value the script host is handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    /// Opens the game's own save folder (removing what interrupted saves left there, taking a copy of the shared
    /// folder's saves when the game has none yet) and reads the meta values.
    void LoadMeta();
    /// Only after LoadMeta ran: a player that never started keeps the file as it is.
    void SaveMeta();
    /// Play time, the current scene name and the timed auto-save.
    void Update(float dt);
    /// A scene was loaded from the game: what saves name and carry beside it.
    void RememberScene(const std::string& scenePath, const Orvek::Scene::SceneSerializer& scene);

    Orvek::Gameplay::TieredSaveSystem& System() { return *m_Saves; }
    const std::string& SceneName() const { return m_SceneName; }

private:
    /// A slot replaced the World: its entity ids start again, and its scene name is the one saves name.
    void OnSlotLoaded();

    /// Only to run the world-replaced phase after a load.
    PlayerServices& m_Player;
    WorldService& m_WorldService;
    PlayerFoldersService& m_Folders;
    std::unique_ptr<Orvek::Gameplay::TieredSaveSystem> m_Saves;
    std::string m_SceneName;
    bool m_MetaLoaded = false; ///< start-up got as far as reading the meta values
};
