// Lifts its platform up and back down for ever, one position tween a leg.
class Platform {
    uint64 _entityId = 0;

    [Property Range(0, 10) Tooltip("Height of the lift, in metres")] float lift = 1.5f;
    [Property Range(0.1, 10) Tooltip("Seconds a leg takes")] float seconds = 1.5f;

    private Vector3 bottom;
    private bool arrived = false;

    // The first update waits until the player starts a game from the main menu.
    void OnStart() {
        bottom = EntityHandle(_entityId).GetPosition();
        Raise();
    }

    // Tween completions call these by name; the finished tween is dropped before the next one starts.
    void Raise() {
        Tween_StopAll(_entityId);
        uint tween = Tween_Position(_entityId, bottom + Vector3(0.0f, lift, 0.0f), seconds, EASE_IN_OUT_SINE);
        Tween_SetOnComplete(_entityId, tween, "Lower");
    }

    void Lower() {
        if (!arrived) {
            arrived = true;
            Debug_Log("Platform reached the top on entity " + _entityId);
        }
        Tween_StopAll(_entityId);
        uint tween = Tween_Position(_entityId, bottom, seconds, EASE_IN_OUT_SINE);
        Tween_SetOnComplete(_entityId, tween, "Raise");
    }
}
