#include "GamePlayer.h"

GamePlayer::GamePlayer() = default;

GamePlayer::~GamePlayer() = default;

void GamePlayer::Initialize()
{
}

void GamePlayer::Shutdown()
{
}

void GamePlayer::Update(float dt)
{
    (void)dt;
}

void GamePlayer::Render()
{
}
