#pragma once

struct Context;

// Marks the peaks of a signal of `amplitude` volts peak-to-peak with the
// horizontal-bar cursors, so an operator turning a generator by hand sees
// the level to reach; amplitude 0 takes the bars away. Nothing is sent while
// the generator is on the bus.
void SetAmplitudeCursors(Context& ctx, float amplitude);
