#include "runtime/SettingsStore.h"

#include "runtime/Forms.h"
#include "runtime/Texts.h"

namespace pw {

std::string SettingsStore::fileIn(const std::string& folder) const {
    if (folder.empty()) return "";
    std::string path = folder;
    const char sep = platform_->pathSeparator();
    if (path.back() != sep) path += sep;
    return path + platform_->exeName() + ".ini";
}

SettingsStore::Opened SettingsStore::open(Platform& platform, const std::string& chosen) {
    close();
    platform_ = &platform;
    if (!chosen.empty()) {
        path_ = chosen;
    } else {
        userPath_ = fileIn(platform.userSettingsFolder());
        path_ = userPath_;  // an installed copy keeps its settings there alone
        if (platform.settingsBesideProgram()) {
            const std::string beside = fileIn(platform.exeFolder());
            path_ = beside;
            // Saved there once because the program's folder would not take it.
            if (!userPath_.empty() && userPath_ != beside) {
                const SettingsFileRead user = platform.readSettingsFile(userPath_);
                if (user.state != SettingsFileRead::State::kMissing && !user.notAFile) path_ = userPath_;
            }
        }
    }
    if (path_ == userPath_) userPath_.clear();  // no other file to fall back to

    // The file in use is this copy's alone while it runs; the per-user one becomes
    // so only if a save ever falls back to it.
    if (!path_.empty()) {
        if (!platform.lockSettingsFile(path_)) {
            heldPath_ = path_;
            return Opened::kHeldByAnother;
        }
        platform.removeStaleTempFiles(path_);
    }

    // A file that cannot be read now reads as empty here, but it is not replaced.
    Loaded loaded = load(path_);
    if (loaded.doc) doc_ = std::move(*loaded.doc);
    if (!loaded.whole || (loaded.failed && !loaded.notAFile)) {
        keepAsIs_ = true;
        keepReason_ = loaded.failed ? loaded.reason + "\n" + Text(TextId::SaveUnreadAtStart) : loaded.reason;
    }
    return Opened::kReady;
}

void SettingsStore::close() {
    platform_ = nullptr;
    path_.clear(), userPath_.clear(), heldPath_.clear();
    doc_ = ini::IniDocument();
    edits_.clear();
    keepAsIs_ = false;
    keepReason_.clear();
    told_ = false;
}

std::optional<std::string> SettingsStore::value(const std::string& section, const std::string& key) const {
    return doc_.value(section, key);
}

void SettingsStore::write(const std::string& section, const std::string& key, const std::string& value) {
    if (!platform_) return;
    if (doc_.set(section, key, value) == ini::IniDocument::SetResult::kRefused) return;
    edits_.push_back({section, key, value});
}

SettingsStore::Loaded SettingsStore::load(const std::string& path, ini::IniDocument* release) {
    Loaded out;
    if (path.empty()) {
        out.doc.emplace();
        return out;
    }
    SettingsFileRead read = platform_->readSettingsFile(path);
    switch (read.state) {
        case SettingsFileRead::State::kMissing:
            out.missing = true;
            out.doc.emplace();
            return out;
        case SettingsFileRead::State::kRead:
            // Written back, the part past the cap would be lost or cut mid-line.
            out.whole = read.complete;
            if (!out.whole) out.reason = Text(TextId::SaveNotReadWhole);
            if (release && out.whole) *release = ini::IniDocument();
            out.doc = ini::IniDocument::parse(std::move(read.bytes));
            return out;
        case SettingsFileRead::State::kFailed:
            break;
    }
    out.failed = true;
    out.notAFile = read.notAFile;
    out.reason = read.reason.empty() ? std::string(Text(TextId::SaveCouldNotRead))
                                     : read.reason + "\n" + Text(TextId::SaveCouldNotRead);
    return out;
}

Result SettingsStore::replace(const std::string& path, const ini::IniDocument& doc) {
    return platform_->replaceSettingsFile(path, doc.serialize());
}

bool SettingsStore::commit() {
    if (!platform_ || edits_.empty() || committing_) return true;
    committing_ = true;
    const bool saved = save();
    committing_ = false;
    return saved;
}

bool SettingsStore::save() {
    if (path_.empty()) {
        tellOnce("", Text(TextId::SaveNoFolder));
        return false;
    }
    // The file as it is now, with this run's unsaved edits on top.
    Loaded now = load(path_, keepAsIs_ ? nullptr : &doc_);
    if (keepAsIs_ && !now.missing) {
        tellOnce(path_, keepReason_);
        return false;
    }
    keepAsIs_ = false;  // gone meanwhile: nothing of the user's is left to keep
    std::string reason = now.reason;
    if (now.doc && now.whole) {
        for (const Edit& e : edits_) now.doc->set(e.section, e.key, e.value);
        doc_ = std::move(*now.doc);  // the file as it is now, with the edits
        Result replaced = replace(path_, doc_);
        if (replaced) {
            edits_.clear();
            return true;
        }
        reason = std::move(replaced.reason);
        // The program's folder would not take it: the file just read, with the edits,
        // goes to the per-user file, which holds the settings from now on.
        if (!userPath_.empty()) return saveToUserFile();
    } else if (now.notAFile && !userPath_.empty()) {
        return saveToUserFile();  // nothing of the user's is there to keep
    }
    tellOnce(path_, reason);
    return false;  // the edits stay: the next command's save tries them again
}

bool SettingsStore::saveToUserFile() {
    if (!platform_->lockSettingsFile(userPath_)) {
        tellOnce(userPath_, Text(TextId::SaveFileInUse));
        return false;
    }
    platform_->removeStaleTempFiles(userPath_);
    const Loaded there = load(userPath_);
    std::string reason = there.reason;
    if (there.doc && there.whole) {
        Result replaced = replace(userPath_, doc_);
        if (replaced) {
            path_ = userPath_;
            userPath_.clear();
            edits_.clear();
            return true;
        }
        reason = std::move(replaced.reason);
    }
    tellOnce(userPath_, reason);
    return false;
}

void SettingsStore::tellOnce(const std::string& path, const std::string& reason) {
    if (told_) return;
    told_ = true;
    const std::string text = std::string(Text(TextId::SaveFailed)) + "\n\n" + path + "\n" + reason;
    if (Runtime::get().installed() && &Runtime::get().platform() == platform_)
        MsgBox(text, MessageButtons::Ok);  // the program's own images first, as for any message
    else
        platform_->messageBox(text, App::Title(), MessageButtons::Ok);
}

}  // namespace pw
