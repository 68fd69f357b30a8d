// One position tween up by its height once the game starts; says where it ended.
class Lift {
    uint64 _entityId = 0;

    [Property] float height = 1.0f;
    [Property] float seconds = 0.5f;

    void OnStart() {
        Vector3 top = EntityHandle(_entityId).GetPosition() + Vector3(0.0f, height, 0.0f);
        uint tween = Tween_Position(_entityId, top, seconds, EASE_OUT_QUAD);
        Tween_SetOnComplete(_entityId, tween, "Arrived");
    }

    void Arrived() {
        Vector3 at = EntityHandle(_entityId).GetPosition();
        Debug_Log("Lift arrived at height " + at.y);
    }
}
