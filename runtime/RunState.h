#pragma once
// What one run of the program holds, in every layer: one record a layer (the program's
// model, the engine's canvases, the random source), each made when first asked for, all
// dropped together when the run ends. A run started after another in the same process
// (the tests start many) so begins with nothing the earlier one left.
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
    // The run's record of type T, or null when it has none.
    template <typename T>
    T* find() const {
        for (const Part& part : parts_)
            if (part.key == Key<T>()) return static_cast<T*>(part.record.get());
        return nullptr;
    }
    // Gives the run a record made elsewhere, instead of any it had of that type.
    template <typename T>
    T& put(std::unique_ptr<T> record) {
        for (std::size_t i = 0; i < parts_.size(); ++i)
            if (parts_[i].key == Key<T>()) {
                const std::shared_ptr<void> old = std::move(parts_[i].record);
                parts_.erase(parts_.begin() + std::ptrdiff_t(i));
                break;
            }
        T& added = *record;
        parts_.push_back({Key<T>(), std::shared_ptr<T>(std::move(record))});
        return added;
    }
    // Ends the run. The newest record goes first, and each is out of reach while it goes
    // (its forms leave the backend), the older ones still standing.
    void clear() {
        while (!parts_.empty()) {
            std::shared_ptr<void> last = std::move(parts_.back().record);
            parts_.pop_back();
            last.reset();
        }
    }

private:
    struct Part {
        const void* key;
        std::shared_ptr<void> record;
    };
    // One address per record type.
    template <typename T>
    static const void* Key() {
        static const char key = 0;
        return &key;
    }
    std::vector<Part> parts_;
};

}  // namespace pw
