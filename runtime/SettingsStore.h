#pragma once
// The settings file of one run: read once at start-up into a document, answered from
// it, and written back as one atomic replacement of the whole file per command (a
// read-modify-write, so that edits made to the file meanwhile are kept). A file the
// program's folder cannot take goes to the per-user folder instead, which wins from
// then on; a save that fails even there is told to the user once a run.
//
// A file is written only from a whole read of it: one that is there but could not be
// read, or that is longer than a read takes, is never replaced (its content would be
// lost), nor copied into the per-user folder; nor is one that was so at start-up, as
// this run's scene then holds defaults in place of what the file says.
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
    // file when there is one or when the platform keeps no settings beside the
    // program, else "<exeName>.ini" beside the program. Takes the lock of that file
    // alone, which keeps a second copy off it, removes what killed saves left, and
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
    // The file another running copy holds, when open() said so.
    const std::string& heldPath() const { return heldPath_; }

private:
    struct Edit {
        std::string section, key, value;
    };
    struct Loaded {
        std::optional<ini::IniDocument> doc;  // none: it could not be read
        bool whole = true;                    // false: only its first part was read
        bool missing = false;                 // there is no file
        bool failed = false;                  // it is there but could not be read
        bool notAFile = false;                // what is there is no file
        std::string reason;
    };
    std::string fileIn(const std::string& folder) const;
    // The document of the file at `path` as it is on disk now; a read one takes the
    // place of `release` (only one large document at a time).
    Loaded load(const std::string& path, ini::IniDocument* release = nullptr);
    Result replace(const std::string& path, const ini::IniDocument& doc);
    void tellOnce(const std::string& path, const std::string& reason);
    bool save();
    bool saveToUserFile();

    Platform* platform_ = nullptr;
    std::string path_, userPath_, heldPath_;
    ini::IniDocument doc_;
    std::vector<Edit> edits_;  // this run's edits not yet saved
    // The file was there at start-up but not read whole: this run's scene does not
    // come from it, so no save of this run replaces it (unless it goes away).
    bool keepAsIs_ = false;
    std::string keepReason_;
    bool told_ = false;
    bool committing_ = false;  // the message box of a failure runs events meanwhile
};

}  // namespace pw
