// Every option of selkora-cli, declared once: its names, how its value is written, its help and
// what it sets. The getopt tables (CommandLine.cpp) and --help (UsageText.cpp), and so the
// manual page, are made from it.
#pragma once

#include <span>
#include <string>

struct SwitchesRead;

// The parts of --help, in their order.
enum class OptionGroup {
    the_object,
    colour_ranges,
    hue_ranges,
    soft_edges,
    single_output,
    many_outputs,
    limits,
    jpeg_outputs,
    orientation,
    reports,
};

struct OptionSpec {
    const char* name;   // the long name, after "--"
    char letter;        // the short name, or 0
    const char* value;  // the value as --help writes it; none for an option that takes none
    OptionGroup group;
    const char* help;
    // Sets what the option says; `option` is "--" and its name. Raises UsageError.
    void (*take)(SwitchesRead& read, const std::string& option, const char* value);
    const char* alias = nullptr;  // one more long name for the same option, not shown
    // The value may be left out; given, it follows "=" or is the next argument when a number.
    bool value_optional = false;
};

// In the order of --help.
std::span<const OptionSpec> OptionTable();

// What --help writes above a group's options; empty where a blank line alone sets it apart.
const char* HeadingOf(OptionGroup group);
