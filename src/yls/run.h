#pragma once

/// Runs the language server over the given descriptors (standard input and output for the
/// program); the arguments are the program's, its name first. Gives the exit status.
int run_language_server(int argc, char** argv, int input, int output);
