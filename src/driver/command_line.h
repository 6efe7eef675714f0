#pragma once

struct AssemblyState;

/// The product title line of the sign-on, the listing prologue and the page headers' caption.
extern const char PRODUCT_TITLE[];

enum class CommandLineResult { RUN, BAD, HELP, VERSION };

/// Prints the sign-on.
void print_sign_on(AssemblyState& s);
/// Prints the usage text.
void print_usage(AssemblyState& s);
/// Copies a file name into its field; a name too long for the field with its extension is
/// remembered whole in overlong instead.
void take_name(char* field, const char*& overlong, const char* name);
/// True (after a message for each) when a --define names a register while they are predefined.
bool defines_a_register(AssemblyState& s);
/// Names the symbol of a --define given twice.
void print_repeated_define(AssemblyState& s, const char* argument);
/// Reads the arguments after the program name into the run switches and file names.
CommandLineResult parse_command_line(AssemblyState& s, int count, const char* const* arguments);
