// Moves its entity round a circle and turns it to face along the path.
class Spinner {
    uint64 _entityId = 0;

    [Property Range(0, 10) Tooltip("Radius of the circle, in metres")] float radius = 3.0f;
    [Property Tooltip("Turns per second")] float speed = 0.25f;
    [Property Header("Motion")] float height = 1.0f;

    private float angle = 0.0f;
    private EntityHandle@ self;

    void OnCreate() {
        @self = EntityHandle(_entityId);
        Debug_Log("Spinner created on entity " + _entityId);
    }

    // Called before the first update, which waits until the player starts a game from the main menu.
    void OnStart() {
        Debug_Log("Spinner started on entity " + _entityId);
    }

    void OnUpdate(float dt) {
        angle += speed * 2.0f * PI() * dt;
        if (angle > 2.0f * PI()) {
            angle -= 2.0f * PI();
        }
        self.SetPosition(Vector3(Cos(angle) * radius, height, Sin(angle) * radius));
        self.SetRotation(Vector3(0.0f, -Degrees(angle), 0.0f));
    }
}
