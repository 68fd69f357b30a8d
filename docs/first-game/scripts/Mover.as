// Slides its box from side to side.
class Mover {
    uint64 _entityId = 0;
    private float time = 0.0f;

    void OnStart() {
        Debug_Log("Mover started");
    }

    void OnUpdate(float dt) {
        time += dt;
        EntityHandle(_entityId).SetPosition(Vector3(Sin(time) * 1.5f, 0.5f, 0.0f));
    }
}
