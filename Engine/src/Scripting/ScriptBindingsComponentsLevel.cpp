// Lock, switch, goal-zone, conveyor, teleporter, moving-platform, LOD, layer, notes, tag and tilemap families of
// the component module.

#include <algorithm>
#include <string>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/LevelObjectComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "Scripting/ScriptComponentAccessors.h"
#include "Scripting/ScriptComponentFamilies.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting::ComponentFamilies {

namespace {

using namespace Accessors;
using ECS::ConveyorComponent;
using ECS::GoalZoneComponent;
using ECS::LockComponent;
using ECS::MovingPlatformComponent;
using ECS::SwitchComponent;
using ECS::TagComponent;
using ECS::TeleporterComponent;
using ECS::TilemapComponent;
using Math::Vector3;

// Exposes level objects, labels and the tile grid to scripts by entity id. Most rows at the bottom
// bind a single component field through a generic accessor; tags and tiles have helpers of their
// own because they must search a list or turn a cell into an index. Tile reads and writes share
// one lookup that decides whether a cell exists, so both accept exactly the same cells. Tags are
// kept free of duplicates on the way in, which lets removal stop at the first match.
void TagAdd(uint64_t entity, const std::string& tag)
{
    TagComponent* tags = Find<TagComponent>(entity);
    if (tags != nullptr && !tags->HasTag(tag)) {
        tags->tags.push_back(tag);
    }
}

// Erasing closes the gap, so the tags behind it move down one index and their order stays. With a,
// b and c, removing a puts b at index 0; a script that walks Tag_GetAt upwards while removing
// would skip b.
void TagRemove(uint64_t entity, const std::string& tag)
{
    if (TagComponent* tags = Find<TagComponent>(entity)) {
        if (const auto found = std::find(tags->tags.begin(), tags->tags.end(), tag); found != tags->tags.end()) {
            tags->tags.erase(found);
        }
    }
}

// Uses the same HasTag test that TagAdd uses to refuse duplicates, so the two agree on what counts
// as present.
bool TagHas(uint64_t entity, const std::string& tag)
{
    const TagComponent* tags = Find<TagComponent>(entity);
    return tags != nullptr && tags->HasTag(tag);
}

/// The tile's place in the list, or null for a cell off the grid or past the end of a short tile list. The
/// index is worked out in 64 bits: width times row can pass 32.
int32_t* TileAt(uint64_t entity, int32_t column, int32_t row)
{
    // Negative cells must be turned away before the casts below, where -1 would become 4294967295.
    if (ActiveScriptServices().world == nullptr || column < 0 || row < 0) {
        return nullptr;
    }
    TilemapComponent* tilemap = Find<TilemapComponent>(entity);
    // The column needs its own check, since the index alone cannot show the mistake: on a grid 10
    // wide, column 10 of row 0 would give index 10, which is the first cell of row 1.
    if (tilemap == nullptr || static_cast<uint32_t>(column) >= tilemap->width ||
        static_cast<uint32_t>(row) >= tilemap->height) {
        return nullptr;
    }
    // Tiles are stored row by row: on a grid 10 wide, column 3 of row 2 is 3 + 2 * 10 = 23. Both
    // factors are widened before multiplying; 70000 * 70000 is 4900000000, more than 32 bits hold.
    const uint64_t index =
        static_cast<uint64_t>(column) + static_cast<uint64_t>(row) * static_cast<uint64_t>(tilemap->width);
    // The list can be shorter than width times height: a grid of 10 by 3 with 20 tiles has nothing
    // behind row 2. The returned address holds only while the tiles vector is not resized.
    return index < tilemap->tiles.size() ? &tilemap->tiles[static_cast<std::size_t>(index)] : nullptr;
}

// Answers -1 when there is no such cell, so a script cannot tell that from a cell whose stored id
// is -1.
int32_t TilemapGetTile(uint64_t entity, int32_t column, int32_t row)
{
    const int32_t* tile = TileAt(entity, column, row);
    return tile != nullptr ? *tile : -1;
}

/// Marks the map changed even when the id stays, so the render system rebuilds its geometry.
void TilemapSetTile(uint64_t entity, int32_t column, int32_t row, int32_t id)
{
    // A cell that TileAt refuses is skipped without a message, and the map is then not marked as
    // changed.
    if (int32_t* tile = TileAt(entity, column, row)) {
        *tile = id;
        // The second lookup needs no null test: TileAt has just found this component on the same
        // entity, and nothing in between removes it.
        Find<TilemapComponent>(entity)->dirty = true;
    }
}

// Zero without a tilemap makes a script's loop over the columns run no times. The cast matches the
// signed int of the script declaration.
int32_t TilemapGetWidth(uint64_t entity)
{
    const TilemapComponent* tilemap = Find<TilemapComponent>(entity);
    return tilemap != nullptr ? static_cast<int32_t>(tilemap->width) : 0;
}

// Together with the width this bounds the rows and columns a script may ask for. Cells inside
// those bounds can still read -1 if the tile list is short.
int32_t TilemapGetHeight(uint64_t entity)
{
    const TilemapComponent* tilemap = Find<TilemapComponent>(entity);
    return tilemap != nullptr ? static_cast<int32_t>(tilemap->height) : 0;
}

} // namespace

// Locked and open are separate fields with separate rows, so unlocking does not open. Nothing here
// compares requiredKey with an inventory; a script can do that by passing it to Inventory_HasKey.
std::span<const BindingRow> Lock()
{
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("bool Lock_IsLocked(uint64)", Get<&LockComponent::isLocked>),
        ORVEK_SCRIPT_ROW("void Lock_SetLocked(uint64, bool)", Set<&LockComponent::isLocked>),
        ORVEK_SCRIPT_ROW("string Lock_GetRequiredKey(uint64)", Get<&LockComponent::requiredKey>),
        ORVEK_SCRIPT_ROW("bool Lock_IsOpen(uint64)", Get<&LockComponent::isOpen>),
        ORVEK_SCRIPT_ROW("void Lock_SetOpen(uint64, bool)", Set<&LockComponent::isOpen>),
    };
    return kRows;
}

// Linked entities are reached by count and index, and come back as uint64 ids that fit the entity
// parameter of the other functions. Scripts can read the links but not change them.
std::span<const BindingRow> Switch()
{
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("bool Switch_IsActive(uint64)", Get<&SwitchComponent::isActive>),
        ORVEK_SCRIPT_ROW("void Switch_SetActive(uint64, bool)", Set<&SwitchComponent::isActive>),
        ORVEK_SCRIPT_ROW("int Switch_GetLinkedCount(uint64)", Count<&SwitchComponent::linkedEntities>),
        ORVEK_SCRIPT_ROW("uint64 Switch_GetLinkedEntity(uint64, int)", At<&SwitchComponent::linkedEntities>),
        ORVEK_SCRIPT_ROW("string Switch_GetPrompt(uint64)", Get<&SwitchComponent::promptText>),
    };
    return kRows;
}

// All four rows are getters: scripts can react to a goal zone but cannot mark it satisfied from
// here.
std::span<const BindingRow> GoalZone()
{
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("bool GoalZone_IsSatisfied(uint64)", Get<&GoalZoneComponent::isSatisfied>),
        ORVEK_SCRIPT_ROW("string GoalZone_GetRequiredTag(uint64)", Get<&GoalZoneComponent::requiredTag>),
        ORVEK_SCRIPT_ROW("int GoalZone_GetGoalGroup(uint64)", Get<&GoalZoneComponent::goalGroup>),
        ORVEK_SCRIPT_ROW("string GoalZone_GetNextScene(uint64)", Get<&GoalZoneComponent::nextScene>),
    };
    return kRows;
}

// The getters name direction (1, 0, 0), speed 3 and active as their answers without a component,
// so those results do not prove that a conveyor exists.
std::span<const BindingRow> Conveyor()
{
    // A Vector3 as a template argument needs C++20 and a type with only public, constexpr-friendly
    // members; giving Vector3 a private member would stop this row from compiling.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("Vector3 Conveyor_GetDirection(uint64)",
                         Get<&ConveyorComponent::direction, Vector3{1.0f, 0.0f, 0.0f}>),
        ORVEK_SCRIPT_ROW("void Conveyor_SetDirection(uint64, float, float, float)",
                         SetXYZ<&ConveyorComponent::direction>),
        ORVEK_SCRIPT_ROW("float Conveyor_GetSpeed(uint64)", Get<&ConveyorComponent::speed, 3.0f>),
        ORVEK_SCRIPT_ROW("void Conveyor_SetSpeed(uint64, float)", Set<&ConveyorComponent::speed>),
        ORVEK_SCRIPT_ROW("bool Conveyor_IsActive(uint64)", Get<&ConveyorComponent::isActive, true>),
        ORVEK_SCRIPT_ROW("void Conveyor_SetActive(uint64, bool)", Set<&ConveyorComponent::isActive>),
    };
    return kRows;
}

// Scripts say destination where the component says targetPosition. The setter takes three floats
// while the getter returns one Vector3, so the two declarations differ in shape on purpose of
// their bindings.
std::span<const BindingRow> Teleporter()
{
    using C = TeleporterComponent;
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("Vector3 Teleporter_GetDestination(uint64)", Get<&C::targetPosition>),
        ORVEK_SCRIPT_ROW("void Teleporter_SetDestination(uint64, float, float, float)", SetXYZ<&C::targetPosition>),
        ORVEK_SCRIPT_ROW("float Teleporter_GetCooldown(uint64)", Get<&C::cooldown, 1.0f>),
        ORVEK_SCRIPT_ROW("void Teleporter_SetCooldown(uint64, float)", Set<&C::cooldown>),
        ORVEK_SCRIPT_ROW("bool Teleporter_GetPreserveVelocity(uint64)", Get<&C::preserveVelocity>),
        ORVEK_SCRIPT_ROW("void Teleporter_SetPreserveVelocity(uint64, bool)", Set<&C::preserveVelocity>),
    };
    return kRows;
}

// Speed and wait time name 2 and 1 as answers without a component. Waypoints are exposed as a
// count alone, with no row to read or edit a position.
std::span<const BindingRow> MovingPlatform()
{
    using C = MovingPlatformComponent;
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("float MovingPlatform_GetSpeed(uint64)", Get<&C::speed, 2.0f>),
        ORVEK_SCRIPT_ROW("void MovingPlatform_SetSpeed(uint64, float)", Set<&C::speed>),
        ORVEK_SCRIPT_ROW("bool MovingPlatform_IsMoving(uint64)", Get<&C::isMoving>),
        ORVEK_SCRIPT_ROW("void MovingPlatform_SetMoving(uint64, bool)", Set<&C::isMoving>),
        ORVEK_SCRIPT_ROW("int MovingPlatform_GetWaypointCount(uint64)", Count<&C::waypoints>),
        ORVEK_SCRIPT_ROW("float MovingPlatform_GetWaitTime(uint64)", Get<&C::waitTime, 1.0f>),
        ORVEK_SCRIPT_ROW("void MovingPlatform_SetWaitTime(uint64, float)", Set<&C::waitTime>),
    };
    return kRows;
}

// The current level and the level count are readable only; a script can influence the choice just
// by switching the component on or off.
std::span<const BindingRow> LOD()
{
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("int LOD_GetCurrentLOD(uint64)", Get<&ECS::LODComponent::currentLOD>),
        ORVEK_SCRIPT_ROW("int LOD_GetLevelCount(uint64)", Get<&ECS::LODComponent::levelCount>),
        ORVEK_SCRIPT_ROW("bool LOD_IsEnabled(uint64)", Get<&ECS::LODComponent::enabled>),
        ORVEK_SCRIPT_ROW("void LOD_SetEnabled(uint64, bool)", Set<&ECS::LODComponent::enabled>),
    };
    return kRows;
}

// The layer number and its name are two fields, and only the number has a setter, so a script that
// changes the layer should not expect this row to rename it.
std::span<const BindingRow> Layer()
{
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("uint Layer_GetLayer(uint64)", Get<&ECS::LayerComponent::layer>),
        ORVEK_SCRIPT_ROW("void Layer_SetLayer(uint64, uint)", Set<&ECS::LayerComponent::layer>),
        ORVEK_SCRIPT_ROW("string Layer_GetName(uint64)", Get<&ECS::LayerComponent::layerName>),
    };
    return kRows;
}

std::span<const BindingRow> Notes()
{
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("string Notes_Get(uint64)", Get<&ECS::NotesComponent::notes>),
        ORVEK_SCRIPT_ROW("void Notes_Set(uint64, const string &in)", Set<&ECS::NotesComponent::notes>),
    };
    return kRows;
}

// Changes go through TagAdd and TagRemove, not a generic setter, because the list must stay free
// of duplicates. An index from Tag_GetCount or Tag_GetAt is good only until the next removal.
std::span<const BindingRow> Tag()
{
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("int Tag_GetCount(uint64)", Count<&TagComponent::tags>),
        ORVEK_SCRIPT_ROW("string Tag_GetAt(uint64, int)", At<&TagComponent::tags>),
        ORVEK_SCRIPT_ROW("void Tag_Add(uint64, const string &in)", TagAdd),
        ORVEK_SCRIPT_ROW("void Tag_Remove(uint64, const string &in)", TagRemove),
        ORVEK_SCRIPT_ROW("bool Tag_Has(uint64, const string &in)", TagHas),
    };
    return kRows;
}

// Width and height use helpers to turn unsigned fields into script ints. They have no setters: the
// width is part of each tile's index, so changing it alone would move tiles to other cells.
std::span<const BindingRow> Tilemap()
{
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("int Tilemap_GetTile(uint64, int, int)", TilemapGetTile),
        ORVEK_SCRIPT_ROW("void Tilemap_SetTile(uint64, int, int, int)", TilemapSetTile),
        ORVEK_SCRIPT_ROW("int Tilemap_GetWidth(uint64)", TilemapGetWidth),
        ORVEK_SCRIPT_ROW("int Tilemap_GetHeight(uint64)", TilemapGetHeight),
    };
    return kRows;
}

} // namespace Orvek::Scripting::ComponentFamilies
