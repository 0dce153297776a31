#pragma once
// The program's one uniform random source, one a run (Runtime::run). It starts from a
// fixed state, so the draws of a first start are the same every time; reseeding mixes
// the clock into the state (never replaces it), so two reseeds at one clock reading
// still differ.
namespace pw {

float Rnd();                          // 0 <= r < 1, single precision
void Randomize(double clockSeconds);  // mix a clock reading into the state
void Randomize();                     // mix the platform's clock (seconds since midnight)

}  // namespace pw
