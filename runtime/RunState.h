#pragma once
// What one run of the program holds, in every layer: one record a layer (the program's
// model, the engine's canvases, the random source), each made when first asked for, all
// dropped together when the run ends. A run started after another in the same process
// (the tests start many) so begins with nothing the earlier one left.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace pw {

class RunState {
public:
    RunState() = default;
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;
    ~RunState() { clear(); }

    // The run's record of type T, made (value-initialised) when the run has none yet.
    template <typename T>
    T& get() {
        if (T* found = find<T>()) return *found;
        return put(std::make_unique<T>());
    }
    // The run's record of type T, or null when it has none. Asked at every step of
    // everything (the random source at every draw): the answer is kept, per type, until
    // any run's records change.
    template <typename T>
    T* find() const {
        static Found<T> last;
        if (last.state == this && last.version == version_) return last.record;
        T* record = nullptr;
        for (const Part& part : parts_)
            if (part.key == Key<T>()) {
                record = static_cast<T*>(part.record.get());
                break;
            }
        last = {this, version_, record};
        return record;
    }
    // Gives the run a record made elsewhere, instead of any it had of that type.
    template <typename T>
    T& put(std::unique_ptr<T> record) {
        for (std::size_t i = 0; i < parts_.size(); ++i)
            if (parts_[i].key == Key<T>()) {
                const std::shared_ptr<void> old = std::move(parts_[i].record);
                parts_.erase(parts_.begin() + std::ptrdiff_t(i));
                changed();
                break;
            }
        T& added = *record;
        parts_.push_back({Key<T>(), std::shared_ptr<T>(std::move(record))});
        changed();
        return added;
    }
    // Ends the run. The newest record goes first, and each is out of reach while it goes
    // (its forms leave the backend), the older ones still standing.
    void clear() {
        while (!parts_.empty()) {
            std::shared_ptr<void> last = std::move(parts_.back().record);
            parts_.pop_back();
            changed();
            last.reset();
        }
    }

private:
    struct Part {
        const void* key;
        std::shared_ptr<void> record;
    };
    template <typename T>
    struct Found {
        const RunState* state = nullptr;
        std::uint64_t version = 0;
        T* record = nullptr;
    };
    // Never the same twice over all run states, so a kept answer is of this one as it is.
    void changed() { version_ = ++versions_; }
    static inline std::uint64_t versions_ = 0;
    std::uint64_t version_ = ++versions_;
    // One address per record type.
    template <typename T>
    static const void* Key() {
        static const char key = 0;
        return &key;
    }
    std::vector<Part> parts_;
};

}  // namespace pw
