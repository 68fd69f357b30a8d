class Mover {
    [Property Range(0.5f, 1)] float a = 1;
    [Property Header("Player") Tooltip( "How many" )] int lives = 3;
    [Property] string s = "a;b";
    [Property] Vector3 dir = Vector3(0, 1, 0);
    [Property] Vector4 tint = Vector4(1, 0.5, 0, 1);
    [Property] uint64 target; [Property] Entity other = 0;
    [Property] double d; [Property] uint u; [Property] int32 i; [Property] bool b = true;
}
