#pragma once

#include "PlayerServices.h"

/// What the crash report tells of the running game: GPU, start scene, entity count and version. The crash
/// filter runs without the player, so the values sit in process-wide storage.
class CrashInfoService final : public PlayerService {
public:
    explicit CrashInfoService(PlayerServices& services);

    void Register();
    /// A crash from here on reports no player information.
    void Withdraw();

private:
    PlayerServices& m_Services;
};
