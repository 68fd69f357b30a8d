#pragma once

#include "PlayerServices.h"

class WorldService;
class RendererService;
class ContentService;

/// What the crash report tells of the running game: GPU, start scene, entity count and version. The crash
/// filter runs without the player, so the values sit in process-wide storage.
class CrashInfoService final : public PlayerService {
public:
    explicit CrashInfoService(PlayerServices& services);

    void Register();
    /// A crash from here on reports no player information.
    void Withdraw();

private:
    WorldService& m_WorldService;
    RendererService& m_RendererService;
    ContentService& m_ContentService;
};
