// Turns the sun about the vertical axis from where the scene put it, so every shadow cascade changes each frame.
class SunTurn {
    uint64 _entityId = 0;

    [Property Tooltip("Degrees per second")] float speed = 20.0f;

    private EntityHandle@ self;
    private Vector3 start;
    private float angle = 0.0f;

    void OnCreate() {
        @self = EntityHandle(_entityId);
    }

    void OnStart() {
        start = self.GetRotation();
    }

    void OnUpdate(float dt) {
        angle += speed * dt;
        if (angle > 360.0f) {
            angle -= 360.0f;
        }
        self.SetRotation(Vector3(start.x, start.y + angle, start.z));
    }
}
