// One octant (x, y, z >= 0) of a permeable ball of radius 0.1 in air, in
// metres: physical volume 1 the ball, 2 the air shell to r = 0.25 (total
// potential), 3 the air of the box [0, 1]^3 outside it (reduced potential,
// where the coils of the run lie). Tetrahedra only.
//
// The mesh is graded from the ball's surface, where the field bends most:
// the size is h there and grows by 20 h per metre of distance from the
// surface, up to 20 h. One number scales the whole mesh: -setnumber h 0.02
// gives the mesh of twice the size.
SetFactory("OpenCASCADE");
DefineConstant[ h = {0.01, Name "h"} ];
Sphere(1) = {0, 0, 0, 0.1, 0, Pi/2, Pi/2};
Sphere(2) = {0, 0, 0, 0.25, 0, Pi/2, Pi/2};
Box(3) = {0, 0, 0, 1, 1, 1};
BooleanFragments{ Volume{1, 2, 3}; Delete; }{}
ball() = Volume In BoundingBox{-0.01, -0.01, -0.01, 0.11, 0.11, 0.11};
shell() = Volume In BoundingBox{-0.01, -0.01, -0.01, 0.26, 0.26, 0.26};
shell() -= ball();
air() = Volume{:};
air() -= ball();
air() -= shell();
Field[1] = MathEval;
Field[1].F = Sprintf("Min(%g * (1 + 20 * Abs(Sqrt(x*x + y*y + z*z) - 0.1)), %g)", h, 20 * h);
Background Field = 1;
Mesh.MeshSizeFromPoints = 0;
Mesh.MeshSizeFromCurvature = 0;
Mesh.MeshSizeExtendFromBoundary = 0;
Physical Volume(1) = {ball()};
Physical Volume(2) = {shell()};
Physical Volume(3) = {air()};
