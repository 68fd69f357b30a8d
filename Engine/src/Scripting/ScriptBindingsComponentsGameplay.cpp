// Health, resource, damage, inventory, pickup, interactable and timer families of the component module.

#include <algorithm>
#include <string>

#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/LevelObjectComponents.h"
#include "Scripting/ScriptComponentAccessors.h"
#include "Scripting/ScriptComponentFamilies.h"

namespace Orvek::Scripting::ComponentFamilies {

namespace {

using namespace Accessors;
using ECS::DamageComponent;
using ECS::HealthComponent;
using ECS::InteractableComponent;
using ECS::InventoryComponent;
using ECS::PickupComponent;
using ECS::ResourceComponent;
using ECS::TimerComponent;

// Gives scripts a flat set of functions over gameplay components, addressed by entity id. The
// helpers in the unnamed namespace look their component up on each call, apply the limits that a
// plain field access would not, and answer zero, false or nothing when the lookup gives null. The
// public functions below them pair script declarations with either such a helper or a generic
// accessor, and hand the pairs out as tables for registration. Nothing is cached between calls:
// the state lives in the components, so two calls on one entity see each other's changes at once.
constexpr int32_t kNewSlotMaxStack = 99;

void HealthSetCurrent(uint64_t entity, float value)
{
    // A null result means there is nothing to change, and the call ends silently; scripts get no
    // sign that the write was dropped.
    if (HealthComponent* health = Find<HealthComponent>(entity)) {
        // With a maximum of 100, a value of 150 is stored as 100 and -5 as 0. Only currentHealth
        // is written, so raising it above zero does not touch isDead.
        health->currentHealth = value < 0.0f ? 0.0f : std::min(value, health->maxHealth);
    }
}

/// The shield takes its part first; an invulnerable entity keeps its health. Nothing else changes: no death
/// flag, no invulnerability timer.
void HealthDamage(uint64_t entity, float amount)
{
    // The pointer is used only within this call. Keeping it longer would tie the code to where the
    // component is stored.
    HealthComponent* health = Find<HealthComponent>(entity);
    if (health == nullptr) {
        return;
    }
    // This step must stay ahead of the timer test below: the shield is worn down even while the
    // timer protects health. A hit of 30 on a shield of 20 leaves the shield at 0 and 10 in
    // amount.
    if (health->currentShield > 0.0f) {
        const float absorbed = std::min(amount, health->currentShield);
        health->currentShield -= absorbed;
        // From here on amount is only the part the shield let through; it is a by-value parameter,
        // so the caller's number is unaffected.
        amount -= absorbed;
    }
    // The test reads the timer, and a timer at exactly 0 no longer protects. Whatever the shield
    // absorbed above has already been stored when this returns.
    if (health->invulnerabilityTimer > 0.0f) {
        return;
    }
    // Floors at zero, so health of 5 hit by the remaining 10 ends at 0 and not -5. A hit fully
    // absorbed by the shield arrives here as 0 and changes nothing.
    health->currentHealth = std::max(health->currentHealth - amount, 0.0f);
}

// Works like HealthSetCurrent but against maxShield: with a maximum of 50, 80 becomes 50 and -1
// becomes 0. Health is not involved, and HealthDamage uses the new shield from its next call.
void HealthSetShield(uint64_t entity, float value)
{
    if (HealthComponent* health = Find<HealthComponent>(entity)) {
        health->currentShield = value < 0.0f ? 0.0f : std::min(value, health->maxShield);
    }
}

// Returns a fraction, not a number out of 100: health 25 of 100 gives 0.25. The test on maxHealth
// comes before the division, so a maximum of zero answers 0 instead of infinity or NaN; a missing
// component gives the same 0.
float HealthGetPercent(uint64_t entity)
{
    const HealthComponent* health = Find<HealthComponent>(entity);
    return health != nullptr && health->maxHealth > 0.0f ? health->currentHealth / health->maxHealth : 0.0f;
}

// Adds to health and caps the sum at the maximum: 90 plus 25 with a maximum of 100 gives 100. The
// excess is lost, none of it goes to the shield, and isDead stays as it was.
void HealthHeal(uint64_t entity, float amount)
{
    if (HealthComponent* health = Find<HealthComponent>(entity)) {
        health->currentHealth = std::min(health->currentHealth + amount, health->maxHealth);
    }
}

// Limits the value to the range from 0 to maxValue. It leaves regenTimer and isDepleted alone; in
// this family those two are written by ResourceTryConsume.
void ResourceSetValue(uint64_t entity, float value)
{
    if (ResourceComponent* resource = Find<ResourceComponent>(entity)) {
        resource->currentValue = value < 0.0f ? 0.0f : std::min(value, resource->maxValue);
    }
}

// A fraction like HealthGetPercent: 30 of 120 gives 0.25. Zero stands for an empty resource, a
// maximum that is not positive and a missing component alike.
float ResourceGetPercent(uint64_t entity)
{
    const ResourceComponent* resource = Find<ResourceComponent>(entity);
    return resource != nullptr && resource->maxValue > 0.0f ? resource->currentValue / resource->maxValue : 0.0f;
}

// Pays the whole amount or nothing. With 30 stored, asking for 30 succeeds and leaves 0, while
// asking for 31 returns false and changes neither value nor timer, so a script can use the result
// directly as permission to act.
bool ResourceTryConsume(uint64_t entity, float amount)
{
    ResourceComponent* resource = Find<ResourceComponent>(entity);
    // Written as "not at least" so that a NaN on either side refuses.
    if (resource == nullptr || !(resource->currentValue >= amount)) {
        return false;
    }
    resource->currentValue -= amount;
    resource->regenTimer = 0.0f; // regeneration waits its delay again
    // The check above guarantees that the value covered the amount, so for ordinary numbers this
    // is reached by spending exactly what was left. The flag is set here and not cleared when
    // value remains.
    if (resource->currentValue <= 0.0f) {
        resource->currentValue = 0.0f;
        resource->isDepleted = true;
    }
    return true;
}

// Returns the first slot with exactly this id, whatever its quantity, or null. The pointer leads
// into the slots vector, so adding or erasing a slot can invalidate it; callers must finish with
// it before they change the vector's size.
ECS::InventorySlot* SlotOf(InventoryComponent& inventory, const std::string& item)
{
    const auto found = std::find_if(inventory.slots.begin(), inventory.slots.end(),
                                    [&](const ECS::InventorySlot& slot) { return slot.itemId == item; });
    return found != inventory.slots.end() ? &*found : nullptr;
}

// Zero covers no inventory, no slot and an empty slot. Only the first matching slot is counted,
// which is the whole amount as long as items come in through InventoryAddItem, since that keeps
// one slot per id.
int32_t InventoryGetItemCount(uint64_t entity, const std::string& item)
{
    InventoryComponent* inventory = Find<InventoryComponent>(entity);
    const ECS::InventorySlot* slot = inventory != nullptr ? SlotOf(*inventory, item) : nullptr;
    return slot != nullptr ? slot->quantity : 0;
}

bool InventoryAddItem(uint64_t entity, const std::string& item, int32_t count)
{
    InventoryComponent* inventory = Find<InventoryComponent>(entity);
    if (inventory == nullptr) {
        return false;
    }
    // An item already held is looked up before the room check, so a full inventory can still grow
    // its stacks. Reversing the two would refuse items that need no new slot.
    if (ECS::InventorySlot* slot = SlotOf(*inventory, item)) {
        // The slot's own maxStack is the limit, not the constant above: 95 plus 10 with a limit of
        // 99 gives 99.
        slot->quantity = std::min(slot->quantity + count, slot->maxStack);
        return true;
    }
    // Only a new id needs a free slot. With maxSlots of 10 and ten slots in use, an eleventh id is
    // refused and the inventory stays unchanged.
    if (inventory->slots.size() >= inventory->maxSlots) {
        return false;
    }
    // The new slot carries its stack limit with it, and later additions of the same item are
    // measured against that stored value.
    inventory->slots.push_back(ECS::InventorySlot{item, count, kNewSlotMaxStack});
    return true;
}

/// A negative count would add items; it is refused like a count larger than the slot holds.
bool InventoryRemoveItem(uint64_t entity, const std::string& item, int32_t count)
{
    InventoryComponent* inventory = Find<InventoryComponent>(entity);
    ECS::InventorySlot* slot = inventory != nullptr ? SlotOf(*inventory, item) : nullptr;
    // The removal is all or nothing: asking for 6 of 5 returns false and leaves 5. The null test
    // stands first because the other two depend on it or are pointless without a slot.
    if (slot == nullptr || count < 0 || slot->quantity < count) {
        return false;
    }
    slot->quantity -= count;
    // A used-up stack gives its slot back, which makes room for another id in InventoryAddItem.
    // Taking 5 of 5 therefore shrinks the vector, while taking 3 of 5 leaves a slot with 2.
    if (slot->quantity <= 0) {
        // Subtracting data() turns the pointer into an index and then an iterator for erase. A
        // found slot implies that inventory is not null, and slot must not be used after this
        // line.
        inventory->slots.erase(inventory->slots.begin() + (slot - inventory->slots.data()));
    }
    return true;
}

// Unlike SlotOf this asks for a quantity of at least 1, so a slot left at zero does not count as
// having the item. It also looks past such a slot to a later one with the same id.
bool InventoryHasItem(uint64_t entity, const std::string& item)
{
    const InventoryComponent* inventory = Find<InventoryComponent>(entity);
    return inventory != nullptr &&
           std::any_of(inventory->slots.begin(), inventory->slots.end(),
                       [&](const ECS::InventorySlot& slot) { return slot.itemId == item && slot.quantity >= 1; });
}

// Empties the item slots only; keys, coins and gems are separate fields and survive.
void InventoryClear(uint64_t entity)
{
    if (InventoryComponent* inventory = Find<InventoryComponent>(entity)) {
        inventory->slots.clear();
    }
}

// Keys live in their own list, apart from the item slots, so an item with the same name does not
// answer here. The match is exact, including letter case.
bool InventoryHasKey(uint64_t entity, const std::string& key)
{
    const InventoryComponent* inventory = Find<InventoryComponent>(entity);
    return inventory != nullptr &&
           std::find(inventory->keys.begin(), inventory->keys.end(), key) != inventory->keys.end();
}

// Treats the list as a set: adding a key that is already there does nothing. Keys take no slot and
// are not limited by maxSlots.
void InventoryAddKey(uint64_t entity, const std::string& key)
{
    InventoryComponent* inventory = Find<InventoryComponent>(entity);
    if (inventory != nullptr &&
        std::find(inventory->keys.begin(), inventory->keys.end(), key) == inventory->keys.end()) {
        inventory->keys.push_back(key);
    }
}

// Not limited to 1: elapsed 3 of duration 4 gives 0.75, and elapsed 5 gives 1.25. A duration of
// zero answers 0, although TimerIsComplete can be true at the same moment.
float TimerGetProgress(uint64_t entity)
{
    const TimerComponent* timer = Find<TimerComponent>(entity);
    return timer != nullptr && timer->duration > 0.0f ? timer->elapsed / timer->duration : 0.0f;
}

// Goes negative once the timer has run past its end: duration 4 and elapsed 5 give -1. A zero
// means either exactly finished or no timer, which TimerIsComplete tells apart.
float TimerGetRemaining(uint64_t entity)
{
    const TimerComponent* timer = Find<TimerComponent>(entity);
    return timer != nullptr ? timer->duration - timer->elapsed : 0.0f;
}

// Worked out from the two times, not from isRunning, so a stopped timer can be complete. Reaching
// the duration exactly counts, and a duration of zero is complete at elapsed zero.
bool TimerIsComplete(uint64_t entity)
{
    const TimerComponent* timer = Find<TimerComponent>(entity);
    return timer != nullptr && timer->elapsed >= timer->duration;
}

} // namespace

// The declaration text and the C++ function of a row must agree in result and parameters, because
// the script engine makes its calls from the declaration. Current health and shield go through the
// limiting helpers above.
std::span<const BindingRow> Health()
{
    // Static storage keeps the rows alive after the return; the span only points at them and would
    // dangle over an ordinary local array.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("float Health_Get(uint64)", Get<&HealthComponent::currentHealth>),
        ORVEK_SCRIPT_ROW("float Health_GetMax(uint64)", Get<&HealthComponent::maxHealth>),
        ORVEK_SCRIPT_ROW("void Health_SetCurrent(uint64, float)", HealthSetCurrent),
        ORVEK_SCRIPT_ROW("void Health_Damage(uint64, float)", HealthDamage),
        ORVEK_SCRIPT_ROW("float Health_GetShield(uint64)", Get<&HealthComponent::currentShield>),
        ORVEK_SCRIPT_ROW("void Health_SetShield(uint64, float)", HealthSetShield),
        ORVEK_SCRIPT_ROW("void Health_SetMaxHealth(uint64, float)", Set<&HealthComponent::maxHealth>),
        ORVEK_SCRIPT_ROW("bool Health_IsDead(uint64)", Get<&HealthComponent::isDead>),
        ORVEK_SCRIPT_ROW("bool Health_IsInvulnerable(uint64)", Get<&HealthComponent::isInvulnerable>),
        ORVEK_SCRIPT_ROW("void Health_SetInvulnerable(uint64, bool)", Set<&HealthComponent::isInvulnerable>),
        ORVEK_SCRIPT_ROW("float Health_GetPercent(uint64)", HealthGetPercent),
        ORVEK_SCRIPT_ROW("void Health_Heal(uint64, float)", HealthHeal),
    };
    return kRows;
}

// Spending goes through ResourceTryConsume, which also updates the depleted state that
// Resource_IsDepleted reports. Scripts can read the name but have no row to change it.
std::span<const BindingRow> Resource()
{
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("float Resource_GetValue(uint64)", Get<&ResourceComponent::currentValue>),
        ORVEK_SCRIPT_ROW("void Resource_SetValue(uint64, float)", ResourceSetValue),
        ORVEK_SCRIPT_ROW("float Resource_GetMax(uint64)", Get<&ResourceComponent::maxValue>),
        ORVEK_SCRIPT_ROW("void Resource_SetMax(uint64, float)", Set<&ResourceComponent::maxValue>),
        ORVEK_SCRIPT_ROW("float Resource_GetPercent(uint64)", ResourceGetPercent),
        ORVEK_SCRIPT_ROW("bool Resource_TryConsume(uint64, float)", ResourceTryConsume),
        ORVEK_SCRIPT_ROW("bool Resource_IsDepleted(uint64)", Get<&ResourceComponent::isDepleted>),
        ORVEK_SCRIPT_ROW("string Resource_GetName(uint64)", Get<&ResourceComponent::resourceName>),
    };
    return kRows;
}

std::span<const BindingRow> Damage()
{
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("float Damage_GetDamage(uint64)", Get<&DamageComponent::damage>),
        ORVEK_SCRIPT_ROW("void Damage_SetDamage(uint64, float)", Set<&DamageComponent::damage>),
        ORVEK_SCRIPT_ROW("float Damage_GetKnockback(uint64)", Get<&DamageComponent::knockbackForce>),
        ORVEK_SCRIPT_ROW("void Damage_SetKnockback(uint64, float)", Set<&DamageComponent::knockbackForce>),
        ORVEK_SCRIPT_ROW("float Damage_GetInterval(uint64)", Get<&DamageComponent::damageInterval>),
        ORVEK_SCRIPT_ROW("void Damage_SetInterval(uint64, float)", Set<&DamageComponent::damageInterval>),
    };
    return kRows;
}

// Item and key rows need the helpers because they search lists, while coins and gems are plain
// numbers served by the generic accessors. The declared &in strings match the const std::string&
// parameters.
std::span<const BindingRow> Inventory()
{
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("int Inventory_GetItemCount(uint64, const string &in)", InventoryGetItemCount),
        ORVEK_SCRIPT_ROW("bool Inventory_AddItem(uint64, const string &in, int)", InventoryAddItem),
        ORVEK_SCRIPT_ROW("bool Inventory_RemoveItem(uint64, const string &in, int)", InventoryRemoveItem),
        ORVEK_SCRIPT_ROW("bool Inventory_HasItem(uint64, const string &in)", InventoryHasItem),
        ORVEK_SCRIPT_ROW("void Inventory_Clear(uint64)", InventoryClear),
        ORVEK_SCRIPT_ROW("int Inventory_GetCoins(uint64)", Get<&InventoryComponent::coins>),
        ORVEK_SCRIPT_ROW("void Inventory_SetCoins(uint64, int)", Set<&InventoryComponent::coins>),
        ORVEK_SCRIPT_ROW("int Inventory_GetGems(uint64)", Get<&InventoryComponent::gems>),
        ORVEK_SCRIPT_ROW("void Inventory_SetGems(uint64, int)", Set<&InventoryComponent::gems>),
        ORVEK_SCRIPT_ROW("bool Inventory_HasKey(uint64, const string &in)", InventoryHasKey),
        ORVEK_SCRIPT_ROW("void Inventory_AddKey(uint64, const string &in)", InventoryAddKey),
    };
    return kRows;
}

// The type crosses to scripts as an int, and SetRanged carries 5 as its limit, so a change to the
// set of types calls for another look at that number. Range and destroy-on-pickup name 1.0f and
// true as the answers without a component.
std::span<const BindingRow> Pickup()
{
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("int Pickup_GetType(uint64)", GetInt<&PickupComponent::type>),
        ORVEK_SCRIPT_ROW("void Pickup_SetType(uint64, int)", SetRanged<&PickupComponent::type, 5>),
        ORVEK_SCRIPT_ROW("float Pickup_GetValue(uint64)", Get<&PickupComponent::value>),
        ORVEK_SCRIPT_ROW("void Pickup_SetValue(uint64, float)", Set<&PickupComponent::value>),
        ORVEK_SCRIPT_ROW("string Pickup_GetCustomId(uint64)", Get<&PickupComponent::customId>),
        ORVEK_SCRIPT_ROW("void Pickup_SetCustomId(uint64, const string &in)", Set<&PickupComponent::customId>),
        ORVEK_SCRIPT_ROW("float Pickup_GetRange(uint64)", Get<&PickupComponent::pickupRange, 1.0f>),
        ORVEK_SCRIPT_ROW("void Pickup_SetRange(uint64, float)", Set<&PickupComponent::pickupRange>),
        ORVEK_SCRIPT_ROW("bool Pickup_GetDestroyOnPickup(uint64)", Get<&PickupComponent::destroyOnPickup, true>),
        ORVEK_SCRIPT_ROW("void Pickup_SetDestroyOnPickup(uint64, bool)", Set<&PickupComponent::destroyOnPickup>),
    };
    return kRows;
}

// The range getter names 2.0f as its answer without a component. Whether the object has been used
// is readable only; scripts have no row to reset it.
std::span<const BindingRow> Interactable()
{
    using C = InteractableComponent;
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("string Interactable_GetPrompt(uint64)", Get<&C::promptText>),
        ORVEK_SCRIPT_ROW("void Interactable_SetPrompt(uint64, const string &in)", Set<&C::promptText>),
        ORVEK_SCRIPT_ROW("float Interactable_GetRange(uint64)", Get<&C::interactionRange, 2.0f>),
        ORVEK_SCRIPT_ROW("void Interactable_SetRange(uint64, float)", Set<&C::interactionRange>),
        ORVEK_SCRIPT_ROW("bool Interactable_IsEnabled(uint64)", Get<&C::isEnabled>),
        ORVEK_SCRIPT_ROW("void Interactable_SetEnabled(uint64, bool)", Set<&C::isEnabled>),
        ORVEK_SCRIPT_ROW("bool Interactable_HasBeenUsed(uint64)", Get<&C::hasBeenUsed>),
    };
    return kRows;
}

// Stored times use the generic accessors, and the last three rows are derived from them on each
// call, so they follow a Timer_SetElapsed or Timer_SetDuration immediately.
std::span<const BindingRow> Timer()
{
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("float Timer_GetDuration(uint64)", Get<&TimerComponent::duration>),
        ORVEK_SCRIPT_ROW("void Timer_SetDuration(uint64, float)", Set<&TimerComponent::duration>),
        ORVEK_SCRIPT_ROW("float Timer_GetElapsed(uint64)", Get<&TimerComponent::elapsed>),
        ORVEK_SCRIPT_ROW("void Timer_SetElapsed(uint64, float)", Set<&TimerComponent::elapsed>),
        ORVEK_SCRIPT_ROW("bool Timer_IsRunning(uint64)", Get<&TimerComponent::isRunning>),
        ORVEK_SCRIPT_ROW("void Timer_SetRunning(uint64, bool)", Set<&TimerComponent::isRunning>),
        ORVEK_SCRIPT_ROW("bool Timer_GetLoop(uint64)", Get<&TimerComponent::loop>),
        ORVEK_SCRIPT_ROW("void Timer_SetLoop(uint64, bool)", Set<&TimerComponent::loop>),
        ORVEK_SCRIPT_ROW("float Timer_GetProgress(uint64)", TimerGetProgress),
        ORVEK_SCRIPT_ROW("float Timer_GetRemaining(uint64)", TimerGetRemaining),
        ORVEK_SCRIPT_ROW("bool Timer_IsComplete(uint64)", TimerIsComplete),
    };
    return kRows;
}

} // namespace Orvek::Scripting::ComponentFamilies
