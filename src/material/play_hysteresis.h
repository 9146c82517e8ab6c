// material/play_hysteresis.h
// The vector play model: a sum of play hysterons, each with a width zeta
// and a vector state that the input drags behind it once it moves farther
// than zeta away; a hysteron adds its tabulated shape value along its state.
// A model holds only its identified data and one workspace per thread: the
// lasting states belong to the caller, who loads them (setHysterons), moves
// and evaluates the model, and copies them back (getHysterons). The first
// int of every evaluating operation is the caller's thread number.
#ifndef ZENDREL_MATERIAL_PLAY_HYSTERESIS_H
#define ZENDREL_MATERIAL_PLAY_HYSTERESIS_H

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace ConstantParameter {
constexpr double mu0 = 1.2566370614359173e-6;
constexpr double MINIMUM = 1e-10;            // a state this short adds nothing
constexpr double UPPERLIMITDEFAULT = 3.0;    // T
}  // namespace ConstantParameter

// ---- the measured tables ------------------------------------------------------------

struct Table11 {
   int                 n = 0;
   std::vector<double> x, y;
   virtual ~Table11() = default;
};

// Rotational-loss ratios (measured over modelled) by flux density.
struct LossData : Table11 {
   explicit LossData(int entries);
};

// Factors of the first two output components by angle and flux density;
// the magnitudes of the first curve serve every curve.
struct AnisoInitialCurves {
   struct InitialCurve : Table11 {
      std::vector<double> v;       // factor of the second component
      double              angle = 0.0;
      bool                setNumberOfRows(int rows);   // false when already set
   };
   std::vector<InitialCurve> curves;
   explicit AnisoInitialCurves(int count) : curves((size_t)(count > 0 ? count : 0)) {}
   int count() const { return (int)curves.size(); }
};

// ---- hysterons -----------------------------------------------------------------------

struct AngleDependentValues {
   int    index0 = 0, index1 = 0;
   double weight = 1.0;   // of table index0
};

class PlayHysteron {
 public:
   virtual ~PlayHysteron() = default;
   int    numberOfAngles = 0;
   int    dimension = 0;
   bool   isZeroWidth = true;
   double zeta = 0.0, invZeta = 0.0, Xs = 0.0, range = 0.0, invRange = 0.0;
   double outerSlope = 0.0;
   int    numberOfPoints = 0;
   std::vector<std::vector<double>> shapeTables;   // [angle][3 * row]: x, y, slope
   double widthStep = 0.0, halfIndex = 0.0;

   double *row(int angle, int j) { return &shapeTables[(size_t)angle][3 * (size_t)j]; }
   const double *row(int angle, int j) const { return &shapeTables[(size_t)angle][3 * (size_t)j]; }
   // The shape value at state norm r, blended by the angle record.
   double value(double r, const AngleDependentValues &a) const;
   double tableValue(int angle, double r) const;
   double tableSlope(int angle, double r) const;   // of the segment ending at or after r
};
class PlayHysteron1d : public PlayHysteron {
 public:
   static const int DIM = 1;
   PlayHysteron1d() { dimension = 1; }
};
class PlayHysteron2d : public PlayHysteron {
 public:
   static const int DIM = 2;
   PlayHysteron2d() { dimension = 2; }
};
class PlayHysteron3d : public PlayHysteron {
 public:
   static const int DIM = 3;
   PlayHysteron3d() { dimension = 3; }
};

// One thread's scratch: the hysteron states it moves. The array keeps a
// cache line of spare capacity behind it, so that no two threads' arrays
// share a line.
struct PlayWorkspace {
   std::vector<double> states;
};

// ---- the model -----------------------------------------------------------------------

class BaseModel {
 public:
   enum IoVariables { NONE = 0, B_TO_H = 1, H_TO_B = 2 };
   BaseModel *next = nullptr;   // the rest of the list, owned
   virtual ~BaseModel();

   virtual void   demagnetization(int thread, double *X) = 0;
   virtual void   magnetization(int thread, double *X, double *F) = 0;
   virtual void   updateWithDerivative(int thread, double *X, double *F, double (*D)[3]) = 0;
   virtual void   update(int thread, double *X, double *F) = 0;
   virtual void   update(int thread, double *F) = 0;
   virtual void   updateDerivative(int thread, double *X, double *F, double (*D)[3]) = 0;
   // count times X += step and update(thread, X, F), then
   // updateDerivative(thread, X + step, F, D), with the same results; X is
   // the last input on return.
   virtual void   updateAlong(int thread, double *X, const double *step, int count, double *F,
                              double (*D)[3]) = 0;
   virtual void   calculateF(int thread, double *X, double *F) = 0;
   // What calculateF and then updateDerivative give at X = 0 from the
   // demagnetized state (F and the leading dimension x dimension block of D
   // written), leaving the thread's angle record as they leave it. Their
   // loop over the hysterons runs once per model and again after the model
   // changes: a law's tangent at rest asks for it at every element.
   virtual void   restResponse(int thread, double *F, double (*D)[3]) = 0;
   virtual double calculateAltLoss(int thread, double Xm) = 0;
   virtual double calculateRotLoss(int thread, double Xm) = 0;
   virtual double calculateRotLossMod(int thread, double Xm) = 0;
   virtual void   setId(int id) = 0;
   virtual void   setIoVariables(IoVariables io) = 0;
   virtual void   setXs(double value) = 0;
   virtual void   setFs(double value) = 0;
   virtual void   setBr(double value) = 0;
   virtual void   setBAtRotLoss0(double value) = 0;
   virtual void   setNumberOfHysterons(int n) = 0;
   virtual void   setRotLossDataPointer(LossData *data) = 0;
   virtual void   setAnisoCurvesPointer(AnisoInitialCurves *curves) = 0;
   virtual int    getId() const = 0;
   virtual int    getDimension() const = 0;
   virtual bool   getIsVectorIdentified() const = 0;
   virtual int    getNumberOfHysterons() const = 0;
   virtual double getBs() const = 0;
   virtual double getBr() const = 0;
   virtual PlayHysteron &hysteron(int i) = 0;   // the reader fills the tables through it
   virtual double getDEnergy() const = 0;
   virtual void   setHysterons(int thread, const double *states) = 0;
   virtual void   getHysterons(int thread, double *states) const = 0;
   virtual void   setHysteronValues(int threads, int n, int d) = 0;
   virtual void   setAngleDependentValues(int threads) = 0;
   virtual double getDataAngle(int k) const = 0;
   virtual void   setDataAngle(int k, double angle) = 0;
   virtual void   setAngleSpan() = 0;
   virtual void   setBminRotLossCorrection(double b) = 0;
   virtual int    getNumberOfAngles() const = 0;
   virtual void   setSymMode(int mode) = 0;
   virtual void   setAngDependent(bool on) = 0;
   virtual void   setAngIndexAndWeight(const double *X, AngleDependentValues *record) const = 0;
};

// The evaluations run over T::DIM components, which the shape-file reader
// makes the model's dimension.
template <typename T>
class PlayModel : public BaseModel {
 public:
   PlayModel(int numberOfAngles, int dimension, IoVariables io, double Xs, double Fs,
             int numberOfHysterons);
   ~PlayModel() override = default;

   void   demagnetization(int thread, double *X) override;
   void   magnetization(int thread, double *X, double *F) override;
   void   updateWithDerivative(int thread, double *X, double *F, double (*D)[3]) override;
   void   update(int thread, double *X, double *F) override;
   void   update(int thread, double *F) override;
   void   updateDerivative(int thread, double *X, double *F, double (*D)[3]) override;
   void   updateAlong(int thread, double *X, const double *step, int count, double *F,
                      double (*D)[3]) override;
   void   calculateF(int thread, double *X, double *F) override;
   void   restResponse(int thread, double *F, double (*D)[3]) override;
   double calculateAltLoss(int thread, double Xm) override;
   double calculateRotLoss(int thread, double Xm) override;
   double calculateRotLossMod(int thread, double Xm) override;
   void   setId(int value) override { id = value; }
   void   setIoVariables(IoVariables io) override;
   void   setXs(double value) override { Xs = value, forgetRest(); }
   void   setFs(double value) override { Fs = value, forgetRest(); }
   void   setBr(double value) override { Br = value, forgetRest(); }
   void   setBAtRotLoss0(double value) override;
   void   setNumberOfHysterons(int n) override;
   void   setRotLossDataPointer(LossData *data) override;
   void   setAnisoCurvesPointer(AnisoInitialCurves *curves) override;
   int    getId() const override { return id; }
   int    getDimension() const override { return dimension; }
   bool   getIsVectorIdentified() const override { return isVectorIdentified; }
   int    getNumberOfHysterons() const override { return numberOfHysterons; }
   double getBs() const override { return Xs; }
   double getBr() const override { return Br; }
   PlayHysteron &hysteron(int i) override { return forgetRest(), hysterons[(size_t)i]; }
   double getDEnergy() const override { return dEnergy; }
   void   setHysterons(int thread, const double *states) override;
   void   getHysterons(int thread, double *states) const override;
   void   setHysteronValues(int threads, int n, int d) override;
   void   setAngleDependentValues(int threads) override;
   double getDataAngle(int k) const override { return dataAngles[(size_t)k]; }
   void   setDataAngle(int k, double angle) override { dataAngles[(size_t)k] = angle, forgetRest(); }
   void   setAngleSpan() override;
   void   setBminRotLossCorrection(double b) override { BminRotLossCorrection = b, forgetRest(); }
   int    getNumberOfAngles() const override { return numberOfAngles; }
   void   setSymMode(int mode) override { symMode = mode, forgetRest(); }
   void   setAngDependent(bool on) override { angDependent = on, forgetRest(); }
   void   setAngIndexAndWeight(const double *X, AngleDependentValues *record) const override;

   double BAtRotLoss0Value() const { return BAtRotLoss0; }

 private:
   // A thread's angle record alone on its cache line: every evaluation of
   // an angle-dependent model writes it.
   struct alignas(64) ThreadAngles {
      AngleDependentValues values;
   };
   std::vector<PlayWorkspace>        workspaces;
   std::vector<ThreadAngles>         threadAngles;
   int                               id = 0;
   int                               dimension;
   bool                              isVectorIdentified = false;
   bool                              hasAnisoCurves = false;
   IoVariables                       ioVariables;
   double                            Xs, Fs, Br = 0.0, BAtRotLoss0 = 0.0, outerSlope = 0.0;
   int                               numberOfHysterons;
   std::vector<T>                    hysterons;
   double                            dEnergy = 0.0;
   std::unique_ptr<LossData>           rotLossData;
   std::unique_ptr<AnisoInitialCurves> anisoCurves;
   std::vector<double>               dataAngles;
   int                               symMode = 0;
   int                               numberOfAngles;
   bool                              angDependent = false;
   double maxDataAngle = 0.0, minDataAngle = 0.0, angleSpan = 0.0;
   double BminRotLossCorrection = 0.0;
   // The rest response, valid while known; any change to the model forgets
   // it (changes come outside the parallel evaluations).
   struct RestCache {
      std::atomic<bool>    known{false};
      std::mutex           lock;
      double               F[3] = {0, 0, 0}, D[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
      AngleDependentValues angles;
      bool                 fixed = false;   // else every call evaluates
   };
   RestCache rest;

   void   forgetRest() { rest.known.store(false, std::memory_order_relaxed); }
   void   evaluateAtRest(int thread, double *F, double (*D)[3]);
   bool   restAnglesFixed() const;
   void   selectAngles(int thread, const double *X);
   AngleDependentValues &anglesOf(int thread) { return threadAngles[(size_t)thread].values; }
   void   playStep(int i, PlayWorkspace &w, const double *X) const;
   void   playSteps(PlayWorkspace &w, const double *X) const;   // every hysteron
   double stateNorm(int i, const PlayWorkspace &w) const;
   void   addOutput(int i, PlayWorkspace &w, double r, double v, double *F) const;
   void   addOutput(int i, PlayWorkspace &w, const AngleDependentValues &a, double *F) const;
   bool   playDerivative(int i, const PlayWorkspace &w, const double *X, double *M) const;
   void   addTangent(int i, PlayWorkspace &w, const AngleDependentValues &a, const double *X,
                     double (*D)[3]) const;
   void   addMovingTangent(int i, const PlayWorkspace &w, const AngleDependentValues &a, double r,
                           double v, const double *M, double (*D)[3]) const;
   void   addOutputAndTangent(int i, const PlayWorkspace &w, int table, const double *X, double *F,
                              double (*D)[3]) const;
   double lossRatio(double b) const;
   void   correctOutput(const double *X, double *F) const;
   void   correctTangent(const double *X, const double *F, double (*D)[3]) const;
   void   scaleAnisotropic(const double *X, double *F, double (*D)[3]) const;
   double loopValue(int thread, int i, double r, int angle);
};

extern template class PlayModel<PlayHysteron2d>;
extern template class PlayModel<PlayHysteron3d>;

#endif
