#include "GamePlayer.h"

#include "PlayerFoldersService.h"
#include "PlayerServiceTable.h"
#include "PlayerServices.h"

GamePlayer::GamePlayer()
    : m_Services(std::make_unique<PlayerServices>(PlayerHost{*this, m_Window, m_Running, m_Focused}))
{
}

// After an orderly shutdown the renderer, cameras and World are gone; the services go in reverse table order.
GamePlayer::~GamePlayer() = default;

void GamePlayer::Initialize() { RunPlayerPhase(GetPlayerServiceTable().start, *m_Services); }

void GamePlayer::Shutdown() { RunPlayerPhase(GetPlayerServiceTable().stop, *m_Services); }

void GamePlayer::Update(float dt)
{
    if (m_Services->State().initialized) {
        RunPlayerPhase(GetPlayerServiceTable().update, *m_Services, dt);
    }
}

void GamePlayer::Render()
{
    if (m_Services->State().initialized) {
        RunPlayerPhase(GetPlayerServiceTable().render, *m_Services);
    }
}

std::string GamePlayer::ChooseOwnFilesFolder()
{
    return m_Services->Get<PlayerFoldersService>().ChooseOwnFilesFolder();
}

bool GamePlayer::IsInitialized() const { return m_Services->State().initialized; }

// An exception ended the loop; no script code runs any more.
void GamePlayer::ReleaseWindowUsers() { RunPlayerPhase(GetPlayerServiceTable().release, *m_Services); }
