/*
 * Fills message patterns in a single pass, copying arguments straight to the output; the
 * placeholder's letter is not checked against the argument, which is text in any case.
 */
#include "core/util/text_format.h"

namespace kelvaro::core::util {

std::string formatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(pattern.size());
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '%' || i + 1 == pattern.size()) {
            out += c;
            continue;
        }
        const char kind = pattern[i + 1];
        if (kind == '%') {
            out += '%';
            ++i;
        } else if ((kind == 's' || kind == 'd' || kind == 'u' || kind == 'x') && next != args.end()) {
            out += *next++;
            ++i;
        } else {
            // Just the "%" is copied; the next round copies the character after it.
            out += c;
        }
    }
    return out;
}

}  // namespace kelvaro::core::util
