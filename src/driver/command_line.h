#pragma once

/// The product title line of the sign-on, the listing prologue and the page headers' caption.
extern const char PRODUCT_TITLE[];

enum class CommandLineResult { RUN, BAD, HELP, VERSION };

/// Prints the sign-on.
void print_sign_on();
/// Prints the usage text.
void print_usage();
/// Reads the arguments after the program name into the run switches and file names.
CommandLineResult parse_command_line(int count, const char* const* arguments);
