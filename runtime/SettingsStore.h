#pragma once
// The settings file of one run: read once at start-up into a document, answered from
// it, and written back as one atomic replacement of the whole file per command (a
// read-modify-write, so that edits made to the file meanwhile are kept). A file the
// program's folder cannot take goes to the per-user folder instead, which wins from
// then on; a save that fails even there is told to the user once a run.
#include <optional>
#include <string>
#include <vector>

#include "runtime/IniDocument.h"
#include "runtime/Platform.h"

namespace pw {

class SettingsStore {
public:
    enum class Opened { kReady, kHeldByAnother };

    // Chooses the file: `chosen` when given (the user named it), else the per-user
    // file when there is one, else "<exeName>.ini" beside the program. Takes the lock
    // that keeps a second copy off the same file, removes what killed saves left, and
    // reads the file.
    Opened open(Platform& platform, const std::string& chosen = "");
    void close();  // forgets the file (a new run)
    bool isOpen() const { return platform_ != nullptr; }

    std::optional<std::string> value(const std::string& section, const std::string& key) const;
    void write(const std::string& section, const std::string& key, const std::string& value);
    // Writes what was written since the last commit, if anything. False when it could
    // not be saved anywhere (the user has been told, once a run).
    bool commit();

    const std::string& path() const { return path_; }

private:
    struct Edit {
        std::string section, key, value;
    };
    std::string fileIn(const std::string& folder) const;
    // The document of the file at `path` as it is on disk now ("" reason: fine).
    std::optional<ini::IniDocument> load(const std::string& path, bool& complete, std::string& reason);
    std::string replace(const std::string& path, const ini::IniDocument& doc, bool keepRest);
    void tellOnce(const std::string& path, const std::string& reason);
    bool save();

    Platform* platform_ = nullptr;
    std::string path_, userPath_;
    bool chosenByUser_ = false;
    ini::IniDocument doc_;
    std::vector<Edit> edits_;
    bool told_ = false;
    bool committing_ = false;  // the message box of a failure runs events meanwhile
};

}  // namespace pw
