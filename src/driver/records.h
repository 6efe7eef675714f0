#pragma once
// The end of a run's records: the symbols and macros of its tables go into the program index.

struct AssemblyState;

/// The symbols and macros of the tables, once the run has ended.
void finish_records(AssemblyState& s);
