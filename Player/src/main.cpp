/*
 * Runs the player from the executable's directory and returns its result as exit code.
 */
#include <memory>

#include "GamePlayer.h"
#include "Platform/ExecutablePath.h"

int main()
{
    Orvek::SetWorkingDirectoryToExecutable();
    auto player = std::make_unique<GamePlayer>();
    const int result = player->Run();
    player.reset();
    return result;
}
