#pragma once
// The run state that unit tests work on: one for the whole test program, reset by each fixture.
#include "driver/state.h"

AssemblyState& test_state();
