/*
 * Steps through a command line one argument at a time: next() classifies the current one, then the
 * caller takes its value with value() or rejects one with flag().
 */
#include "tools/hostkit/arg_reader.h"

#include <cerrno>
#include <cstdlib>

bool ArgReader::next() {
    while (++i_ < argc_) {
        arg_ = argv_[i_];
        inline_ = false;
        positional_ = onlyPositional_ || arg_.size() < 2 || arg_[0] != '-';
        if (positional_) return true;
        if (arg_ == "--") {
            onlyPositional_ = true;
            continue;
        }
        // Only long options are split: "--rate=48000" becomes "--rate" and "48000", while "-r=5"
        // stays whole.
        if (const size_t eq = arg_.find('='); arg_.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue_ = arg_.substr(eq + 1);
            arg_.resize(eq);
            inline_ = true;
        }
        return true;
    }
    return false;
}

std::string ArgReader::value() {
    if (inline_) return inlineValue_;
    if (i_ + 1 >= argc_) throw UsageError(arg_ + " needs a value");
    // Stepping i_ here keeps next() from treating the value as an argument of its own.
    return argv_[++i_];
}

bool ArgReader::flag() const {
    if (inline_) throw UsageError(arg_ + " takes no value");
    return true;
}

long readInt(const std::string& option, const std::string& text, long lo, long hi) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || errno != 0 || v < lo || v > hi)
        throw UsageError(option + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                         ", not '" + text + "'");
    return v;
}
