// The unstructured case of bench_large_run: an iron block (|x|, |y|, |z| <=
// 0.04 m, physical volume 1) in air to +-0.3 m (physical volume 2), the
// model of the block-mesh runs, where a filament ring of the control input
// (R 0.1 m in z = 0) drives the field. Tetrahedra only, in metres.
//
// The size is h in the block and grows with the distance d from it as
// h (1 + 12 d / 0.04 m), up to 12 h, which it reaches 0.04 m out: the
// block and the air next to it are fine, the ring lies in the coarse air.
// One number scales the mesh: h 0.0015 gives 1.15M unknowns (164k nodes,
// 1.0M tetrahedra), and halving h gives about six times as many.
SetFactory("OpenCASCADE");
DefineConstant[ h = {0.0015, Name "h"} ];
Box(1) = {-0.04, -0.04, -0.04, 0.08, 0.08, 0.08};
Box(2) = {-0.3, -0.3, -0.3, 0.6, 0.6, 0.6};
BooleanFragments{ Volume{1, 2}; Delete; }{}
iron() = Volume In BoundingBox{-0.041, -0.041, -0.041, 0.041, 0.041, 0.041};
air() = Volume{:};
air() -= iron();
Field[1] = MathEval;
Field[1].F = Sprintf("Min(%g * (1 + 300 * Sqrt(Max(Abs(x) - 0.04, 0)^2 + Max(Abs(y) - 0.04, 0)^2 + Max(Abs(z) - 0.04, 0)^2)), %g)", h, 12 * h);
Background Field = 1;
Mesh.MeshSizeFromPoints = 0;
Mesh.MeshSizeFromCurvature = 0;
Mesh.MeshSizeExtendFromBoundary = 0;
Physical Volume(1) = {iron()};
Physical Volume(2) = {air()};
