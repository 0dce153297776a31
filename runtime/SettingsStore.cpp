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
    chosenByUser_ = !chosen.empty();
    const std::string beside = fileIn(platform.exeFolder());
    userPath_ = chosenByUser_ ? "" : fileIn(platform.userSettingsFolder());
    path_ = chosenByUser_ ? chosen : beside;
    if (!userPath_.empty() && userPath_ != beside &&
        platform.readSettingsFile(userPath_).state != SettingsFileRead::State::kMissing)
        path_ = userPath_;  // saved there once because the program's folder would not take it

    // Every file this copy may write is its alone while it runs.
    for (const std::string& p : {path_, userPath_})
        if (!p.empty() && !platform.lockSettingsFile(p)) return Opened::kHeldByAnother;
    for (const std::string& p : {path_, userPath_})
        if (!p.empty()) platform.removeStaleTempFiles(p);

    bool complete = true;
    std::string reason;
    std::optional<ini::IniDocument> doc = load(path_, complete, reason);
    // A file that cannot be read reads as empty; it is not replaced by the first save.
    doc_ = doc ? std::move(*doc) : ini::IniDocument();
    return Opened::kReady;
}

void SettingsStore::close() {
    platform_ = nullptr;
    path_.clear(), userPath_.clear();
    doc_ = ini::IniDocument();
    edits_.clear();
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

std::optional<ini::IniDocument> SettingsStore::load(const std::string& path, bool& complete, std::string& reason) {
    const SettingsFileRead read = platform_->readSettingsFile(path);
    complete = read.complete;
    switch (read.state) {
        case SettingsFileRead::State::kRead: return ini::IniDocument::parse(read.bytes);
        case SettingsFileRead::State::kMissing: return ini::IniDocument();
        case SettingsFileRead::State::kFailed: break;
    }
    reason = read.reason;
    return std::nullopt;
}

std::string SettingsStore::replace(const std::string& path, const ini::IniDocument& doc, bool keepRest) {
    return platform_->replaceSettingsFile(path, doc.serialize(), keepRest);
}

bool SettingsStore::commit() {
    if (!platform_ || edits_.empty() || committing_) return true;
    committing_ = true;
    const bool saved = save();
    committing_ = false;
    return saved;
}

bool SettingsStore::save() {
    // The file as it is now, with this command's edits on top.
    bool complete = true;
    std::string reason;
    std::optional<ini::IniDocument> now = load(path_, complete, reason);
    if (now) {
        for (const Edit& e : edits_) now->set(e.section, e.key, e.value);
        reason = replace(path_, *now, !complete);
        if (reason.empty()) {
            doc_ = std::move(*now);
            edits_.clear();
            return true;
        }
    }
    // The program's folder would not take it: the whole document goes to the per-user
    // file, which holds the settings from now on.
    if (!userPath_.empty() && path_ != userPath_) {
        const std::string userReason = replace(userPath_, doc_, false);
        if (userReason.empty()) {
            path_ = userPath_;
            edits_.clear();
            return true;
        }
        tellOnce(userPath_, userReason);
    } else {
        tellOnce(path_, reason);
    }
    return false;  // the edits stay: the next command's save tries them again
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
