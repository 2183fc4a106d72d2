// Walks a command line the GNU way: "--name VALUE" or "--name=VALUE", flags without values,
// "--" before file names that start with a dash.
#pragma once

#include <stdexcept>
#include <string>

/// A command line that cannot be run as given; printed with a hint to --help.
struct UsageError : std::runtime_error {
    explicit UsageError(const std::string& what) : std::runtime_error(what) {}
};

class ArgReader {
public:
    ArgReader(int argc, char** argv) : argc_(argc), argv_(argv) {}

    /// Moves to the next argument; false after the last.
    bool next();
    /// The current argument is not an option (a file name, or anything after "--").
    bool positional() const { return positional_; }
    /// The current argument; for an option, its name without an inline "=VALUE".
    const std::string& arg() const { return arg_; }
    /// The option's value: the inline one or the next argument.
    std::string value();
    /// For an option that takes no value; always true.
    bool flag() const;

private:
    int argc_;
    char** argv_;
    int i_ = 0;
    bool onlyPositional_ = false;
    bool positional_ = false;
    bool inline_ = false;
    std::string arg_;
    std::string inlineValue_;
};

/// `text` as a whole number from lo to hi, or a UsageError naming `option`.
long readInt(const std::string& option, const std::string& text, long lo, long hi);
