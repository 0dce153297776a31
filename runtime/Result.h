#pragma once
// What an operation that can fail hands back, on both sides of the seam: done, or not
// done and why, in words fit for a message box.
#include <string>
#include <utility>

namespace pw {

struct [[nodiscard]] Result {
    bool ok = true;
    std::string reason;  // when !ok: why

    static Result Done() { return {}; }
    static Result Failed(std::string why) { return {false, std::move(why)}; }
    explicit operator bool() const { return ok; }
};

}  // namespace pw
