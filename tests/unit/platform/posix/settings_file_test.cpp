// The settings file on a POSIX disk: reading, the atomic replace and what it refuses,
// clean-up after killed saves, the per-user folder and the one-writer lock.
#include "platform/os/posix/SettingsFile.h"
#include "platform/os/posix/Autostart.h"
#include "platform/os/posix/SettingsSeam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <grp.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using pw::posix::ReadSettingsFile;
using pw::posix::RemoveStaleTempFiles;
using pw::posix::ReplaceSettingsFile;
using pw::posix::SettingsLock;
using pw::posix::SettingsRead;

// The other user in the tests that run as root. chown and setuid take a bare number, so no account
// with this id has to exist.
constexpr uid_t kOtherUid = 54321;

// A file that cannot be opened also gives an empty string, so comparing with "" does not prove
// that the file exists; the tests check listing() for that.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes in place: an existing file keeps its inode, mode, owner and hard links, and a link is
// followed. ReplaceSettingsFile puts a new file under the name instead, and several tests depend
// on that difference.
void Spit(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// lstat looks at the name itself, so a link is not followed. The mask 07777 keeps the set-id and
// sticky bits as well, so a stray one would fail a comparison.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A process id that is surely not running: a child that has ended and been reaped.
pid_t DeadPid() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
    // otherwise run or be written a second time.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // Reaping comes first because an ended child that nobody has waited for still has its process
    // id, and would still look like a running process.
    return child;
}

// Gives each test an empty scratch folder, the path of a settings file in it that does not exist
// yet, and a known umask. The fixtures for the lock and for the seam build on it and call its
// SetUp first, since their own paths lie under dir_.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/pw_settings_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
        ini_ = dir_ + "/PWK.ini";
        // The umask belongs to the whole process. A fixed 022 makes the expected modes the same on
        // every machine, and the old value is kept for TearDown because some tests set others.
        oldMask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(oldMask_);
        // Write permission is given back before the removal, because a user other than root cannot
        // delete entries from a folder that a test has left read-only.
        std::string command = "chmod -R u+rwx '" + dir_ + "' 2>/dev/null; rm -rf '" + dir_ + "'";
        if (std::system(command.c_str()) != 0) {}
    }
    // Hidden names are included, so a temporary file left by a save shows up in the comparison.
    // The names are sorted because readdir promises no order; folders are listed but not entered.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        DIR* d = ::opendir(dir_.c_str());
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
    std::string ini_;
    mode_t oldMask_ = 022;
};

using Names = std::vector<std::string>;

// --- reading ---------------------------------------------------------------------------

TEST_F(SettingsFile, ReadsWhatIsThereAndSaysWhatIsNot) {
    EXPECT_EQ(ReadSettingsFile(ini_).state, SettingsRead::State::kMissing);
    // A missing folder on the way counts as a missing file, not as a failure, just like a first
    // start where nothing has been made yet.
    EXPECT_EQ(ReadSettingsFile(dir_ + "/no/such/PWK.ini").state, SettingsRead::State::kMissing);

    Spit(ini_, "[S]\nK=1\n");
    const SettingsRead r = ReadSettingsFile(ini_);
    EXPECT_EQ(r.state, SettingsRead::State::kRead);
    EXPECT_EQ(r.bytes, "[S]\nK=1\n");
    EXPECT_TRUE(r.complete);
    // The path in the result is that of the file really read. Here it is the same as the one asked
    // for; through links it differs, as a later test shows.
    EXPECT_EQ(r.path, ini_);

    const std::string folder = dir_ + "/folder.ini";
    ::mkdir(folder.c_str(), 0700);
    const SettingsRead d = ReadSettingsFile(folder);
    EXPECT_EQ(d.state, SettingsRead::State::kFailed);
    EXPECT_TRUE(Contains(d.reason, folder + " is a folder, not a regular file")) << d.reason;

    // A FIFO in place of the file: refused at once, not waited on.
    const std::string fifo = dir_ + "/fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A plain blocking open for reading would wait until somebody opens the other end. Nobody does
    // here, so the test would hang instead of failing.
    const SettingsRead f = ReadSettingsFile(fifo);
    EXPECT_EQ(f.state, SettingsRead::State::kFailed);
    EXPECT_TRUE(Contains(f.reason, "not a regular file")) << f.reason;
}

TEST_F(SettingsFile, ALongFileIsReadToTheLimit) {
    const std::string big(pw::posix::kReadLimit + 1000, 'x');
    Spit(ini_, big);
    const SettingsRead r = ReadSettingsFile(ini_);
    EXPECT_EQ(r.state, SettingsRead::State::kRead);
    // Going over the limit is no error: the first kReadLimit bytes are returned, and complete says
    // that 1000 more were left behind. A save needs that flag so as not to drop the rest.
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.bytes.size(), pw::posix::kReadLimit);

    // The edge case: a file of exactly kReadLimit bytes has nothing left behind it, so filling the
    // limit alone must not mark it incomplete.
    Spit(ini_, std::string(pw::posix::kReadLimit, 'y'));
    const SettingsRead exact = ReadSettingsFile(ini_);
    EXPECT_TRUE(exact.complete);
    EXPECT_EQ(exact.bytes.size(), pw::posix::kReadLimit);
}

// --- replacing ---------------------------------------------------------------------------

TEST_F(SettingsFile, ReplacesWholeAndLeavesNoTemporaryFile) {
    ASSERT_TRUE(ReplaceSettingsFile(ini_, "[S]\nK=1\n"));
    EXPECT_EQ(Slurp(ini_), "[S]\nK=1\n");
    // 0640 differs from the 0644 that a new file gets under the fixture's umask, so a save that
    // forgot the old mode would be noticed.
    ASSERT_EQ(::chmod(ini_.c_str(), 0640), 0);
    ASSERT_TRUE(ReplaceSettingsFile(ini_, "[S]\nK=2\n"));
    EXPECT_EQ(Slurp(ini_), "[S]\nK=2\n");
    EXPECT_EQ(ModeOf(ini_), 0640u) << "a replaced file keeps its mode";
    ASSERT_TRUE(ReplaceSettingsFile(ini_, ""));
    EXPECT_EQ(Slurp(ini_), "");
    // This also shows that saving an empty text leaves an empty file and does not remove it, which
    // the Slurp before it could not tell apart.
    EXPECT_EQ(listing(), Names{"PWK.ini"});
}

TEST_F(SettingsFile, NewFilesHaveTheUsersUmask) {
    // A new file gets 0666 without the bits of the mask: with 027 that is 0640, with 002 it is
    // 0664. The old file is unlinked in each round, since a replaced file would keep its mode and
    // hide the mask.
    const struct {
        mode_t mask;
        mode_t mode;
    } table[] = {{022, 0644}, {027, 0640}, {077, 0600}, {002, 0664}};
    for (const auto& c : table) {
        ::unlink(ini_.c_str());
        ::umask(c.mask);
        ASSERT_TRUE(ReplaceSettingsFile(ini_, "x"));
        EXPECT_EQ(ModeOf(ini_), c.mode) << "umask " << std::oct << c.mask;
    }
}

TEST_F(SettingsFile, AReadOnlyFileIsNeverReplaced) {
    // Also for root, who could write it: read-only is the user's word.
    for (const mode_t mode : {0444, 0400, 0000}) {
        // Writing here works in the second and third rounds too, because each round ends by
        // setting the mode back to 0600. That also lets a user other than root read the file for
        // the check.
        Spit(ini_, "[S]\nK=old\n");
        ASSERT_EQ(::chmod(ini_.c_str(), mode), 0);
        const auto saved = ReplaceSettingsFile(ini_, "[S]\nK=new\n");
        EXPECT_FALSE(saved) << std::oct << mode;
        EXPECT_TRUE(Contains(saved.reason, ini_ + " is read-only")) << saved.reason;
        ::chmod(ini_.c_str(), 0600);
        EXPECT_EQ(Slurp(ini_), "[S]\nK=old\n");
        EXPECT_EQ(listing(), Names{"PWK.ini"});
    }
}

TEST_F(SettingsFile, ARootSaveGivesTheFileBackToItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    Spit(ini_, "old");
    ASSERT_EQ(::chown(ini_.c_str(), kOtherUid, kOtherUid), 0);
    // 0604 is a mode that no common umask gives, so finding it afterwards means that it was
    // carried over from the old file.
    ASSERT_EQ(::chmod(ini_.c_str(), 0604), 0);
    ASSERT_TRUE(ReplaceSettingsFile(ini_, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(ini_.c_str(), &st), 0);
    // The saved file is a new one made by root. Without handing over owner and group, the user
    // would be left with a settings file that belongs to root.
    EXPECT_EQ(st.st_uid, kOtherUid);
    EXPECT_EQ(st.st_gid, kOtherUid);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(Slurp(ini_), "new");
}

TEST_F(SettingsFile, TheUsersOwnLinkIsFollowedAndKept) {
    const std::string real = dir_ + "/real.ini";
    Spit(real, "[S]\nK=1\n");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(::symlink("real.ini", ini_.c_str()), 0);  // relative, as users make them
    // Two steps lead to the file: chain.ini names PWK.ini by its full path, and PWK.ini names
    // real.ini relative to its own folder. Resolving that second step against the working
    // directory would miss the file.
    const std::string chain = dir_ + "/chain.ini";
    ASSERT_EQ(::symlink(ini_.c_str(), chain.c_str()), 0);

    const SettingsRead r = ReadSettingsFile(chain);
    EXPECT_EQ(r.state, SettingsRead::State::kRead);
    EXPECT_EQ(r.bytes, "[S]\nK=1\n");
    // The end of the chain is reported, not the name asked for.
    EXPECT_EQ(r.path, real);

    ASSERT_TRUE(ReplaceSettingsFile(chain, "[S]\nK=2\n"));
    // Renaming a new file over the name given would turn the link into a plain file and leave
    // real.ini with the old text. The replacement therefore has to happen at the end of the chain.
    EXPECT_TRUE(IsLink(ini_));
    EXPECT_TRUE(IsLink(chain));
    EXPECT_EQ(Slurp(real), "[S]\nK=2\n");
    EXPECT_EQ(ModeOf(real), 0640u);
    EXPECT_EQ(listing(), (Names{"PWK.ini", "chain.ini", "real.ini"}));

    // A link to a file not made yet makes it.
    const std::string dangling = dir_ + "/dangling.ini";
    // The target's name is again relative, so the new file must appear beside the link.
    ASSERT_EQ(::symlink("later.ini", dangling.c_str()), 0);
    ASSERT_TRUE(ReplaceSettingsFile(dangling, "x"));
    EXPECT_TRUE(IsLink(dangling));
    EXPECT_EQ(Slurp(dir_ + "/later.ini"), "x");
}

TEST_F(SettingsFile, ALinkOwnedBySomeoneElseIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    // Another user's link planted in a folder both can write, aimed at one of our files.
    const std::string victim = dir_ + "/victim";
    Spit(victim, "mine");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(victim.c_str(), ini_.c_str()), 0);
    // lchown changes the owner of the link itself; chown would follow it and give away the victim
    // file instead.
    ASSERT_EQ(::lchown(ini_.c_str(), kOtherUid, kOtherUid), 0);

    const auto saved = ReplaceSettingsFile(ini_, "[ItemTree]\nTYPE=Tree\n");
    EXPECT_FALSE(saved);
    EXPECT_TRUE(Contains(saved.reason, "symbolic link owned by another user")) << saved.reason;
    const SettingsRead r = ReadSettingsFile(ini_);
    EXPECT_EQ(r.state, SettingsRead::State::kFailed);
    // A refused read hands over no bytes, so nothing from the file behind the link reaches the
    // caller.
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_EQ(Slurp(victim), "mine");
    EXPECT_TRUE(IsLink(ini_));
    EXPECT_EQ(listing(), (Names{"PWK.ini", "victim"}));
}

TEST_F(SettingsFile, FailuresComeWithTheirReasons) {
    const std::string blocker = dir_ + "/blocker";
    Spit(blocker, "keep");
    const std::string loop = dir_ + "/loop.ini";
    // The link names itself, so following it never ends and the system gives up with ELOOP.
    ASSERT_EQ(::symlink("loop.ini", loop.c_str()), 0);
    const std::string folder = dir_ + "/folder.ini";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // Each path fails for a different cause, and the reason only has to contain the given part.
    // strerror supplies the system's own wording, so the table does not depend on the C library's
    // texts.
    const struct {
        std::string path;
        std::string reason;
    } table[] = {
        {dir_ + "/missing/PWK.ini", "cannot create a file in " + dir_ + "/missing: " + std::strerror(ENOENT)},
        {blocker + "/PWK.ini", std::strerror(ENOTDIR)},
        {folder, folder + " is a folder, not a regular file"},
        {loop, std::strerror(ELOOP)},
    };
    for (const auto& c : table) {
        const auto saved = ReplaceSettingsFile(c.path, "x");
        EXPECT_FALSE(saved) << c.path;
        EXPECT_TRUE(Contains(saved.reason, c.reason)) << c.path << ": " << saved.reason;
    }
    EXPECT_EQ(Slurp(blocker), "keep");
    // The link and the folder are still in their places, and no failed save has left a temporary
    // file behind.
    EXPECT_EQ(listing(), (Names{"blocker", "folder.ini", "loop.ini"}));
}

TEST_F(SettingsFile, AFullDiskKeepsTheOldFile) {
    ASSERT_TRUE(ReplaceSettingsFile(ini_, "[S]\nK=1\n"));
    // A file-size limit fails the write part-way, as a full disk would; unlike
    // permissions it binds root too.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process that writes past the limit. Once it is ignored, the
    // write returns EFBIG instead, and the save can report it.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so a user other than root can raise it again afterwards. The
    // text below has 65536 bytes, so it cannot fit within these 4096.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is only stored here. Limit and handler are put back before anything is checked,
    // because the limit holds for the whole process and could cut off the test's own output.
    const auto result = ReplaceSettingsFile(ini_, std::string(64 * 1024, 'b'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(result);
    EXPECT_TRUE(Contains(result.reason, std::strerror(EFBIG))) << result.reason;
    EXPECT_EQ(Slurp(ini_), "[S]\nK=1\n");
    EXPECT_EQ(listing(), Names{"PWK.ini"});
}

TEST_F(SettingsFile, TheRestOfALongFileIsCopiedUnchanged) {
    std::string file(pw::posix::kReadLimit + 300000, 'f');
    // Every 97th byte gets a letter that depends on its position: byte 0 becomes 'a', byte 97
    // becomes 't' since 97 % 26 is 19. A rest copied from the wrong offset therefore does not
    // compare equal.
    for (std::size_t i = 0; i < file.size(); i += 97) file[i] = static_cast<char>('a' + i % 26);
    Spit(ini_, file);
    const SettingsRead r = ReadSettingsFile(ini_);
    ASSERT_FALSE(r.complete);
    // The new text is ten bytes longer than what was read, so the rest of the file must land ten
    // bytes further on. Where the rest begins in the old file follows from the read, not from the
    // length of the new text.
    const std::string head = "[New]\nK=1\n" + r.bytes;
    // Passing the read tells the save that the text covers only the beginning of the file. The
    // save then appends what lies past the bytes that were read.
    ASSERT_TRUE(ReplaceSettingsFile(ini_, head, &r));
    EXPECT_EQ(Slurp(ini_), "[New]\nK=1\n" + file);

    // The rest comes from the file that was read, or the save fails.
    const SettingsRead again = ReadSettingsFile(ini_);
    Spit(dir_ + "/other", std::string(pw::posix::kReadLimit + 10, 'o'));
    // The name now leads to another file that is also longer than the limit. Taking the rest from
    // it would join the beginning of one file to the end of another, so the save must know the
    // file by more than its name.
    ASSERT_EQ(::rename((dir_ + "/other").c_str(), ini_.c_str()), 0);
    const auto saved = ReplaceSettingsFile(ini_, again.bytes, &again);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(Contains(saved.reason, "replaced by another program")) << saved.reason;
    EXPECT_EQ(listing(), Names{"PWK.ini"});
}

// --- killed saves ---------------------------------------------------------------------

TEST_F(SettingsFile, StaleTemporaryFilesAreRemoved) {
    const pid_t dead = DeadPid();
    const std::string d = std::to_string(dead);
    // Both forms of the name count, with and without the leading dot. After "tmp-" come the id of
    // the process that wrote the file and a number, and the file is stale only when that process
    // is gone.
    const Names stale = {".PWK.ini.tmp-" + d + "-0", "PWK.ini.tmp-" + d + "-17"};
    // The last four do not fit the pattern: a letter stands before the process id, the number
    // after the dash is missing, the dash is missing too, or it is no temporary name at all. The
    // dead process id in three of them shows that the id alone is not enough.
    const Names kept = {
        ".PWK.ini.tmp-1-0",                                   // a process that runs
        ".PWK.ini.tmp-" + std::to_string(::getpid()) + "-3",  // this one
        ".other.ini.tmp-" + d + "-0",                         // another file's
        ".PWK.ini.tmp-x" + d + "-0",
        ".PWK.ini.tmp-" + d + "-",
        ".PWK.ini.tmp-" + d,
        "PWK.ini.bak",
    };
    for (const std::string& n : stale) Spit(dir_ + "/" + n, "half");
    for (const std::string& n : kept) Spit(dir_ + "/" + n, "keep");
    const std::string folderLike = ".PWK.ini.tmp-" + d + "-9";
    // The name fits the pattern, but only files are cleaned up, so this folder must be neither
    // removed nor counted.
    ASSERT_EQ(::mkdir((dir_ + "/" + folderLike).c_str(), 0700), 0);
    Names expected = kept;
    expected.push_back(folderLike);
    if (::geteuid() == 0) {
        // Someone else's file of that name is theirs to remove.
        const std::string theirs = ".PWK.ini.tmp-" + d + "-5";
        Spit(dir_ + "/" + theirs, "theirs");
        ASSERT_EQ(::chown((dir_ + "/" + theirs).c_str(), kOtherUid, kOtherUid), 0);
        expected.push_back(theirs);
    }
    Spit(ini_, "[S]\n");
    expected.push_back("PWK.ini");
    std::sort(expected.begin(), expected.end());

    EXPECT_EQ(RemoveStaleTempFiles(ini_), 2);
    EXPECT_EQ(listing(), expected);
    // A second run finds nothing left to do, so the two counted before were really removed.
    EXPECT_EQ(RemoveStaleTempFiles(ini_), 0);
}

TEST_F(SettingsFile, AKillAtAnyMomentLeavesTheOldFileOrTheNew) {
    // Big enough that a kill often lands inside a write.
    const std::string a = "[S]\nK=" + std::string(2 << 20, 'a') + "\n";
    // Each text is 2097152 times the same letter between a short head and a line break. Comparing
    // with both whole texts therefore finds a file cut short as well as one mixed from the two.
    const std::string b = "[S]\nK=" + std::string(2 << 20, 'b') + "\n";
    ASSERT_TRUE(ReplaceSettingsFile(ini_, a));
    // A fixed seed repeats the same delays in every run, though where in a save the kill lands
    // still depends on the machine.
    std::mt19937 rng(7);
    int leftovers = 0;
    for (int trial = 0; trial < 30; ++trial) {
        const pid_t child = ::fork();
        if (child == 0) {
            // The child saves without end, b first and then a and b in turn, until it is killed.
            // The file changes each time, so either text may be the right one afterwards.
            for (int i = 0;; ++i) (void)ReplaceSettingsFile(ini_, i % 2 ? a : b);
        }
        // Waits between 0 and 29999 microseconds, so that the kills spread over different stages
        // of a save.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 30000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string now = Slurp(ini_);
        ASSERT_TRUE(now == a || now == b) << "trial " << trial << ": " << now.size() << " bytes, a mix";
        // The child has been reaped by now. Before that its process id would still exist, and its
        // temporary file would be taken for that of a running save.
        leftovers += RemoveStaleTempFiles(ini_);
        EXPECT_EQ(listing(), Names{"PWK.ini"}) << "trial " << trial;
    }
    // The count is printed and not checked, because a run in which no kill leaves a file behind is
    // possible and no error.
    std::printf("kill trials: 30, temporary files left by a kill and removed: %d\n", leftovers);
}

// --- the per-user folder ---------------------------------------------------------------

TEST_F(SettingsFile, UserFolderOrAReason) {
    const std::string file = dir_ + "/file";
    Spit(file, "");
    std::string reason;
    EXPECT_EQ(pw::posix::UserSettingsFolder(nullptr, nullptr, &reason), std::nullopt);
    EXPECT_FALSE(reason.empty());
    // A relative path would mean another folder for each working directory, so it counts as not
    // usable, just like an unset one.
    EXPECT_EQ(pw::posix::UserSettingsFolder("relative", "also/relative", &reason), std::nullopt);
    reason.clear();
    EXPECT_FALSE(pw::posix::MakeUserFolder(file + "/.config/pinewick", &reason));
    EXPECT_TRUE(Contains(reason, std::strerror(ENOTDIR))) << reason;

    // Where the folder is, without making it: only a save or a lock there makes it.
    ::umask(0);  // the folder is private whatever the umask
    // The first argument is the configuration folder and wins when it is given; otherwise
    // ".config" below the home folder in the second is used. Neither folder exists here, and the
    // listing that follows shows that asking did not make them.
    EXPECT_EQ(pw::posix::UserSettingsFolder((dir_ + "/xdg").c_str(), nullptr), dir_ + "/xdg/pinewick");
    EXPECT_EQ(pw::posix::UserSettingsFolder(nullptr, (dir_ + "/home").c_str()), dir_ + "/home/.config/pinewick");
    EXPECT_EQ(listing(), Names{"file"});
    ASSERT_TRUE(pw::posix::MakeUserFolder(dir_ + "/home/.config/pinewick"));
    // The missing parents are made as well, and with the same private mode. With a umask of 0
    // nothing else would take away the rights of others.
    EXPECT_EQ(ModeOf(dir_ + "/home"), 0700u);
    EXPECT_EQ(ModeOf(dir_ + "/home/.config/pinewick"), 0700u);
    EXPECT_TRUE(pw::posix::FolderTakesFiles(dir_ + "/home/.config/pinewick"));
    EXPECT_FALSE(pw::posix::FolderTakesFiles(dir_ + "/nowhere"));
}

// --- other users -------------------------------------------------------------------------

constexpr uid_t kNobody = 65534;

// Runs `body` in a child process as an unprivileged user (root only: the tests that
// need one skip otherwise); its return value is the child's exit status.
template <typename Body>
int AsUser(uid_t uid, Body body) {
    // What the body finds out must come back as its exit status, since a failed expectation inside
    // the child would not reach the parent's test result. Bodies should not return 100 or 101,
    // which stand for a failed change of user and for an end by a signal.
    const pid_t child = ::fork();
    if (child == 0) {
        // The groups go first and the user last: after setuid the process no longer has the right
        // to change its groups, and would keep those of root.
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(100);
        ::unsetenv("XDG_RUNTIME_DIR");  // root's would not be this user's
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

// A child as `uid` that takes the lock of `path` and keeps it until told to end.
class Holder {
public:
    // Two pipes keep parent and child in step. Over ready_ the child tells whether it got the
    // lock, and the constructor waits for that, so held() is settled once the object exists. Over
    // end_ the destructor tells the child to finish.
    Holder(uid_t uid, const std::string& path, const std::string& lockFolder = "") {
        EXPECT_EQ(::pipe(ready_), 0);
        EXPECT_EQ(::pipe(end_), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            // The change of user is skipped when the child already runs as the wanted one, because
            // setgroups would fail for anyone but root.
            if (uid != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
                ::_exit(100);
            if (uid != 0) ::unsetenv("XDG_RUNTIME_DIR");
            const SettingsLock lock =
                lockFolder.empty() ? SettingsLock::acquire(path) : SettingsLock::acquire(path, lockFolder);
            const char c = lock.held() ? 'y' : 'n';
            if (::write(ready_[1], &c, 1) != 1) ::_exit(1);
            char done = 0;
            // Blocks while the lock is held, until the destructor sends its byte. The _exit after
            // it runs no destructor, so this child ends without releasing the lock itself, as a
            // copy that ends abruptly does.
            if (::read(end_[0], &done, 1) < 0) ::_exit(1);
            ::_exit(0);
        }
        char c = 0;
        // A child that dies before it answers sends no 'y', so it counts as not holding the lock.
        held_ = ::read(ready_[0], &c, 1) == 1 && c == 'y';
    }
    ~Holder() {
        const char c = 'x';
        // Should the message fail, the child is killed, so that the wait after it cannot last
        // forever.
        if (::write(end_[1], &c, 1) != 1) ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        for (int fd : {ready_[0], ready_[1], end_[0], end_[1]}) ::close(fd);
    }
    bool held() const { return held_; }
    pid_t pid() const { return pid_; }

private:
    int ready_[2] = {-1, -1}, end_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool held_ = false;
};

// A folder every user may enter, for files shared between users.
std::string SharedFolder(const std::string& dir, const std::string& name, mode_t mode) {
    // mkdtemp makes the scratch folder with mode 0700, so other users could not even reach a
    // folder inside it.
    EXPECT_EQ(::chmod(dir.c_str(), 0755), 0);
    const std::string folder = dir + "/" + name;
    EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The mode is set separately because mkdir applies the umask: under 022, a wanted 0777 would
    // come out as 0755.
    EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
    return folder;
}

TEST_F(SettingsFile, FoldersAreFollowedOnlyThroughTheUsersOwnLinks) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    const std::string elsewhere = dir_ + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir_ + "/own").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir_ + "/planted").c_str(), 0700), 0);
    // The two links lead to the same folder and differ only in their owner, so that alone decides
    // between the results below.
    ASSERT_EQ(::symlink(elsewhere.c_str(), (dir_ + "/own/pinewick").c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (dir_ + "/planted/pinewick").c_str()), 0);
    ASSERT_EQ(::lchown((dir_ + "/planted/pinewick").c_str(), kOtherUid, kOtherUid), 0);

    EXPECT_EQ(pw::posix::UserSettingsFolder((dir_ + "/own").c_str(), nullptr), dir_ + "/own/pinewick");
    std::string reason;
    EXPECT_EQ(pw::posix::UserSettingsFolder((dir_ + "/planted").c_str(), nullptr, &reason), std::nullopt);
    EXPECT_TRUE(Contains(reason, "owned by another user")) << reason;
    // Then the next place is taken, as for any folder that cannot be had.
    EXPECT_EQ(pw::posix::UserSettingsFolder((dir_ + "/planted").c_str(), (dir_ + "/h").c_str()),
              dir_ + "/h/.config/pinewick");
    // The link is refused in the middle of a path as well, not only as its last part, so nothing
    // is made in the folder behind it.
    EXPECT_FALSE(pw::posix::MakeUserFolder(dir_ + "/planted/pinewick/sub"));
    EXPECT_FALSE(pw::posix::FolderIsTrusted(dir_ + "/planted/pinewick"));
    EXPECT_TRUE(pw::posix::FolderIsTrusted(dir_ + "/own/pinewick"));
}

TEST_F(SettingsFile, OnlyARegularFileOrTheUsersOwnLinkCanBeTheUsersFile) {
    Spit(dir_ + "/real.ini", "");
    ASSERT_EQ(::mkdir((dir_ + "/folder.ini").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("real.ini", (dir_ + "/link.ini").c_str()), 0);
    // A missing file is usable because the first save can make it. A folder under that name could
    // never be replaced by a file.
    const struct {
        const char* name;
        bool usable;
    } cases[] = {{"real.ini", true}, {"missing.ini", true}, {"link.ini", true}, {"folder.ini", false}};
    for (const auto& c : cases) EXPECT_EQ(pw::posix::UsableAsUserFile(dir_ + "/" + c.name), c.usable) << c.name;
    if (::geteuid() == 0) {
        ASSERT_EQ(::symlink("real.ini", (dir_ + "/planted.ini").c_str()), 0);
        ASSERT_EQ(::lchown((dir_ + "/planted.ini").c_str(), kOtherUid, kOtherUid), 0);
        EXPECT_FALSE(pw::posix::UsableAsUserFile(dir_ + "/planted.ini"));
    }
}

TEST_F(SettingsFile, AnInstalledCopyIsKnownByItsMarker) {
    ASSERT_EQ(::mkdir((dir_ + "/bin").c_str(), 0755), 0);
    EXPECT_FALSE(pw::posix::IsInstalledCopy(dir_ + "/bin")) << "a build folder";
    ASSERT_EQ(::mkdir((dir_ + "/share").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir_ + "/share/pinewick").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir_ + "/share/pinewick/installed").c_str(), 0755), 0);
    EXPECT_FALSE(pw::posix::IsInstalledCopy(dir_ + "/bin")) << "a folder is no marker";
    // The folder has to go before a file can take its name; the empty regular file written next is
    // all that the marker needs to be.
    ASSERT_EQ(::rmdir((dir_ + "/share/pinewick/installed").c_str()), 0);
    Spit(dir_ + "/share/pinewick/installed", "");
    EXPECT_TRUE(pw::posix::IsInstalledCopy(dir_ + "/bin"));
    // An unknown program folder counts as not installed.
    EXPECT_FALSE(pw::posix::IsInstalledCopy(""));
}

// --- one writer ----------------------------------------------------------------------------

class Lock : public SettingsFile {
protected:
    // Puts the lock files into a scratch folder of their own, apart from both the settings file
    // and the user's real lock folder. Tests that pass no folder to acquire use the default one
    // instead.
    void SetUp() override {
        SettingsFile::SetUp();
        locks_ = dir_ + "/locks";
        ASSERT_EQ(::mkdir(locks_.c_str(), 0700), 0);
    }
    // The order is whatever readdir gives, so picking out element 0 only makes sense when there is
    // a single lock file.
    std::vector<std::string> lockFiles() const {
        std::vector<std::string> names;
        DIR* d = ::opendir(locks_.c_str());
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
        return names;
    }
    std::string locks_;
};

TEST_F(Lock, OneCopyHoldsTheLock) {
    SettingsLock first = SettingsLock::acquire(ini_, locks_);
    ASSERT_TRUE(first.held()) << first.reason();
    EXPECT_EQ(first.filePath(), ini_);
    // Nothing beside the file: its folder is the user's settings, not the lock's.
    EXPECT_EQ(listing(), Names{"locks"});
    ASSERT_EQ(lockFiles().size(), 1u) << "no file yet: the name's lock alone";
    const std::string nameLock = locks_ + "/" + lockFiles()[0];
    // A lock file holds the process id and the settings file's path, one on each line. The id is
    // what lets a refused copy name the one that runs.
    EXPECT_EQ(Slurp(nameLock), std::to_string(::getpid()) + "\n" + ini_ + "\n");
    EXPECT_EQ(ModeOf(nameLock), 0600u);

    // A second attempt within the same process must be refused too. A lock that belongs to the
    // process as a whole, as those of fcntl do, would let it through.
    const SettingsLock second = SettingsLock::acquire(ini_, locks_);
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.busy());
    EXPECT_EQ(second.holder(), ::getpid());
    EXPECT_TRUE(Contains(second.reason(), ini_ + " is in use by another copy")) << second.reason();

    first.release();
    EXPECT_TRUE(lockFiles().empty()) << "a released lock leaves nothing";
    // The lock could be taken again at once. This one is a temporary object, so it is released at
    // the end of the statement.
    EXPECT_TRUE(SettingsLock::acquire(ini_, locks_).held());
}

// A copy that ends without unwinding (killed, or _Exit as the program ends) leaves its
// lock files; the next copy removes those nobody holds, and keeps those held.
TEST_F(Lock, LockFilesLeftByCopiesThatEndedGoAndHeldOnesStay) {
    // The file has to exist before the lock is taken: then there are two lock files, one for the
    // name and one for the file itself. For a missing file there is only the name's.
    Spit(dir_ + "/running.ini", "");
    const Holder running(::geteuid(), dir_ + "/running.ini", locks_);
    ASSERT_TRUE(running.held());
    const std::vector<std::string> held = lockFiles();
    ASSERT_EQ(held.size(), 2u) << "the name's and the file's";
    // What copies that were killed left (nobody holds them).
    const pid_t killed = ::fork();
    if (killed == 0) {
        for (int i = 0; i < 4; ++i) {
            Spit(dir_ + "/gone" + std::to_string(i) + ".ini", "");
            // The object is never deleted, and _exit runs no destructors, so its lock files stay
            // behind as after a kill. Four settings files that exist leave two each, which with
            // the running copy's two makes the ten counted below.
            new SettingsLock(SettingsLock::acquire(dir_ + "/gone" + std::to_string(i) + ".ini", locks_));
        }
        ::_exit(0);
    }
    ::waitpid(killed, nullptr, 0);
    ASSERT_EQ(lockFiles().size(), 10u);
    // A new start.
    const pid_t next = ::fork();
    if (next == 0) {
        // This settings file does not exist, so the new start adds just one lock file. The eight
        // left over must go and the running copy's two must stay, which leaves three.
        const SettingsLock lock = SettingsLock::acquire(dir_ + "/other.ini", locks_);
        // Checked while the new lock is still held, by name, so that a lock file removed and made
        // again under another name would not pass for the old one.
        const bool kept = std::all_of(held.begin(), held.end(), [&](const std::string& n) {
            struct stat st {};
            return ::lstat((locks_ + "/" + n).c_str(), &st) == 0;
        });
        ::_exit(lock.held() && kept ? 0 : 1);
    }
    int status = 0;
    ::waitpid(next, &status, 0);
    EXPECT_EQ(status, 0) << "the running copy's lock files went, or the new start holds no lock";
    EXPECT_EQ(lockFiles().size(), 3u) << "the running copy's two and the new start's name";
    EXPECT_TRUE(SettingsLock::acquire(dir_ + "/running.ini", locks_).busy());
}

// A start that sweeps away what a killed copy left holds each such lock file for a
// moment: a copy starting then is not kept out by it, as by a copy running.
TEST_F(Lock, ALockFileBeingSweptAwayIsNoCopyRunning) {
    const pid_t killed = ::fork();
    if (killed == 0) {
        new SettingsLock(SettingsLock::acquire(ini_, locks_));
        ::_exit(0);  // without a word: its lock file stays, naming a process that is gone
    }
    ::waitpid(killed, nullptr, 0);
    ASSERT_EQ(lockFiles().size(), 1u);
    const std::string left = locks_ + "/" + lockFiles()[0];
    int swept[2];
    ASSERT_EQ(::pipe(swept), 0);
    const pid_t sweeper = ::fork();
    if (sweeper == 0) {
        // The child does by hand what a sweep does: it opens the file left behind, locks it and
        // then removes it, only more slowly.
        const int fd = ::open(left.c_str(), O_RDONLY | O_CLOEXEC);
        const char c = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        if (::write(swept[1], &c, 1) != 1) ::_exit(1);
        ::usleep(30 * 1000);  // slower than any real sweep
        ::unlink(left.c_str());
        ::_exit(0);
    }
    char c = 0;
    // Waiting for the child's answer makes sure that the file is locked before acquire starts;
    // otherwise the test could pass without ever meeting the sweep.
    ASSERT_EQ(::read(swept[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    const SettingsLock lock = SettingsLock::acquire(ini_, locks_);
    // The lock must be had although somebody else holds the old file at first, and although that
    // file disappears about 30 milliseconds later.
    EXPECT_TRUE(lock.held()) << lock.reason();
    EXPECT_FALSE(lock.busy());
    ::waitpid(sweeper, nullptr, 0);
    ::close(swept[0]);
    ::close(swept[1]);
}

TEST_F(Lock, TheLockIsTheRunningCopysUntilItEnds) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // No lock folder is given, so this test goes through the default one, as the program does.
        SettingsLock lock = SettingsLock::acquire(ini_);
        const char c = lock.held() ? 'y' : 'n';
        if (::write(ready[1], &c, 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    const SettingsLock busy = SettingsLock::acquire(ini_);
    EXPECT_FALSE(busy.held());
    // The holder must be the child's process id, not the one of the process that asks.
    EXPECT_EQ(busy.holder(), child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child had no chance to clean up, so this succeeds only if a lock ends with its process.
    // Reaping it first makes sure that it has really ended.
    EXPECT_TRUE(SettingsLock::acquire(ini_).held()) << "a killed copy leaves no lock behind";
    ::close(ready[0]);
    ::close(ready[1]);
}

// Every name of one file is one settings file, and two files are two.
TEST_F(Lock, OneFileByAnyPathIsOneFileAndTwoFilesAreTwo) {
    ASSERT_EQ(::mkdir((dir_ + "/a").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir_ + "/b").c_str(), 0700), 0);
    Spit(dir_ + "/a/PWK.ini", "[S]\n");
    Spit(dir_ + "/b/PWK.ini", "[S]\n");
    // A hard link is the same file under another name, which no comparison of paths could find
    // out. The symbolic link to the folder needs its path resolved instead.
    ASSERT_EQ(::link((dir_ + "/a/PWK.ini").c_str(), (dir_ + "/b/hard.ini").c_str()), 0);
    ASSERT_EQ(::symlink("../a", (dir_ + "/b/to-a").c_str()), 0);
    const SettingsLock held = SettingsLock::acquire(dir_ + "/a/PWK.ini", locks_);
    ASSERT_TRUE(held.held()) << held.reason();
    // The last two are the other side: the same file name in another folder, and another name in
    // the same folder. Neither may be taken for the locked file.
    const struct {
        const char* path;
        bool busy;
    } cases[] = {
        {"/a/PWK.ini", true},      {"/b/hard.ini", true}, {"/b/to-a/PWK.ini", true},
        {"/a/../a/PWK.ini", true}, {"/b/PWK.ini", false}, {"/a/other.ini", false},
    };
    for (const auto& c : cases) {
        // Released at the end of each round, so the free paths do not get in the way of the later
        // ones.
        const SettingsLock other = SettingsLock::acquire(dir_ + c.path, locks_);
        EXPECT_EQ(other.busy(), c.busy) << c.path << ": " << other.reason();
        EXPECT_EQ(other.held(), !c.busy) << c.path << ": " << other.reason();
        if (c.busy) EXPECT_EQ(other.holder(), ::getpid()) << c.path;
    }
}

TEST_F(Lock, TheLockFollowsTheFileThroughItsSaves) {
    Spit(ini_, "[S]\nK=0\n");
    // The second name stays with the very first file when the saves put new files under ini_, so
    // it can show later whether the lock let go of that file.
    ASSERT_EQ(::link(ini_.c_str(), (dir_ + "/hard.ini").c_str()), 0);
    SettingsLock held = SettingsLock::acquire(ini_, locks_);
    ASSERT_TRUE(held.held());
    for (int save = 1; save <= 3; ++save) {
        // The save calls back with the identity of the new file, and follow extends the lock to
        // it. Without this the lock would stay on a file that no longer has the name, and a copy
        // coming by another path could take the new one.
        ASSERT_TRUE(ReplaceSettingsFile(ini_, "[S]\nK=" + std::to_string(save) + "\n", nullptr,
                                        [&](const pw::posix::FileIdentity& now) { held.follow(now); }));
        // settle ends what follow began: true means that the new file is in place and the old
        // file's lock can go, false that the lock stays with the file that was there.
        held.settle(true);
        EXPECT_TRUE(SettingsLock::acquire(ini_, locks_).busy()) << "after save " << save;
    }
    // A save that did not take the file's place leaves the lock on the file that is there.
    ASSERT_EQ(::link(ini_.c_str(), (dir_ + "/now.ini").c_str()), 0);
    // A made-up identity, standing for a new file that never took the name.
    held.follow({1, 12345});
    held.settle(false);
    // Asked for through the second name, so only the lock on the file itself can give this answer;
    // the lock on the name PWK.ini would not.
    EXPECT_TRUE(SettingsLock::acquire(dir_ + "/now.ini", locks_).busy()) << "after a failed save";
    ASSERT_EQ(::unlink((dir_ + "/now.ini").c_str()), 0);
    // The save made a new file: the old name is now another file, free to be used.
    EXPECT_EQ(Slurp(dir_ + "/hard.ini"), "[S]\nK=0\n");
    EXPECT_TRUE(SettingsLock::acquire(dir_ + "/hard.ini", locks_).held());
    EXPECT_EQ(lockFiles().size(), 2u) << "the name's lock and the present file's; none of the old files'";
}

TEST_F(Lock, ALinkAndItsTargetShareOneLock) {
    Spit(dir_ + "/real.ini", "");
    ASSERT_EQ(::symlink("real.ini", ini_.c_str()), 0);
    const SettingsLock viaLink = SettingsLock::acquire(ini_, locks_);
    ASSERT_TRUE(viaLink.held());
    // The lock is taken for the link's target, so a copy started with either path comes to the
    // same lock.
    EXPECT_EQ(viaLink.filePath(), dir_ + "/real.ini");
    const SettingsLock direct = SettingsLock::acquire(dir_ + "/real.ini", locks_);
    EXPECT_TRUE(direct.busy());
    EXPECT_TRUE(Contains(direct.reason(), dir_ + "/real.ini")) << direct.reason();
}

TEST_F(Lock, NothingPlantedInTheLocksPlaceIsTaken) {
    // Beside the settings file, where earlier versions kept their lock: left alone.
    const std::string victim = dir_ + "/victim";
    Spit(victim, "mine");
    ASSERT_EQ(::symlink(victim.c_str(), (dir_ + "/.PWK.ini.lock").c_str()), 0);
    {
        const SettingsLock lock = SettingsLock::acquire(ini_, locks_);
        EXPECT_TRUE(lock.held()) << lock.reason();
    }
    EXPECT_EQ(Slurp(victim), "mine");
    EXPECT_TRUE(IsLink(dir_ + "/.PWK.ini.lock"));
    // In the lock folder itself: a link is never followed, and is no lock.
    const SettingsLock probe = SettingsLock::acquire(ini_, locks_);
    ASSERT_TRUE(probe.held());
    const std::string name = lockFiles()[0];
    const_cast<SettingsLock&>(probe).release();
    ASSERT_EQ(::symlink(victim.c_str(), (locks_ + "/" + name).c_str()), 0);
    const SettingsLock lock = SettingsLock::acquire(ini_, locks_);
    EXPECT_FALSE(lock.held());
    // Being busy is kept apart from not getting a lock at all: only the first means that another
    // copy runs, and here there is none to point to.
    EXPECT_FALSE(lock.busy()) << "a lock that cannot be taken is no other copy";
    EXPECT_FALSE(lock.reason().empty());
    EXPECT_EQ(Slurp(victim), "mine");
}

TEST_F(Lock, TheLockFolderIsTheUsersAlone) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied before setenv, which may invalidate the pointer; the pointer itself later only tells
    // whether the variable was set.
    const std::string saved = old ? old : "";
    const std::string runtime = dir_ + "/run";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    EXPECT_EQ(pw::posix::DefaultLockFolder(), runtime + "/pinewick");
    EXPECT_EQ(ModeOf(runtime + "/pinewick"), 0700u);
    // A runtime folder others may write is not the user's: /tmp's folder of the user's own.
    ASSERT_EQ(::chmod(runtime.c_str(), 0777), 0);
    // The runtime folder is still there and only its mode has changed, so the choice depends on
    // who may write to it. The user id in the other name keeps the users of one machine apart.
    EXPECT_EQ(pw::posix::DefaultLockFolder(), "/tmp/pinewick-" + std::to_string(::geteuid()));
    if (old)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");

    const SettingsLock none = SettingsLock::acquire(ini_, "");
    EXPECT_FALSE(none.held());
    EXPECT_FALSE(none.busy());
    EXPECT_FALSE(none.reason().empty());

    if (::geteuid() != 0) return;
    // Someone made the user's /tmp folder first: it is not trusted, and stops nothing.
    constexpr uid_t kVictim = 54323;  // a user of this test alone
    const std::string planted = "/tmp/pinewick-" + std::to_string(kVictim);
    ::rmdir(planted.c_str());  // left by a run that was killed
    ASSERT_EQ(::mkdir(planted.c_str(), 0777), 0);
    // mkdir alone would give 0755 under the fixture's umask, so the mode is set again. The folder
    // now belongs to root and is open to all, and so is not the test user's.
    ASSERT_EQ(::chmod(planted.c_str(), 0777), 0);
    // The statuses tell the failures apart: 1 means that the folder was accepted, 2 that it was
    // refused for some other reason.
    const int status = AsUser(kVictim, [] {
        std::string why;
        if (!pw::posix::DefaultLockFolder(&why).empty()) return 1;
        return Contains(why, "not a folder of this user's alone") ? 0 : 2;
    });
    ::rmdir(planted.c_str());
    EXPECT_EQ(status, 0);
}

// A shared install: the program and its file in a folder no user can write. A user
// who cannot write the file is no writer of it, and keeps no one else out.
TEST_F(Lock, AFolderThatTakesNoFilesKeepsNoOtherUserOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs two users: run as root to have them";
    const std::string folder = SharedFolder(dir_, "installed", 0755);
    Spit(folder + "/PWK.ini", "[S]\n");
    ASSERT_EQ(::chmod((folder + "/PWK.ini").c_str(), 0644), 0);
    // The file is written first, since a folder with mode 0555 takes no new entries from ordinary
    // users.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::string file = folder + "/PWK.ini";
    // The lock is looked for in the default place, not beside the file, where this user could not
    // make anything.
    const Holder first(kNobody, file);
    ASSERT_TRUE(first.held());
    // Another user starts on the same file.
    EXPECT_EQ(AsUser(kOtherUid,
                     [&] {
                         // Only busy counts as a failure here. This user may or may not hold a
                         // lock, but must not be told that another copy is running.
                         const SettingsLock lock = SettingsLock::acquire(file);
                         return lock.busy() ? 1 : 0;
                     }),
              0);
    // The same user's second copy is still kept off.
    EXPECT_EQ(AsUser(kNobody,
                     [&] {
                         // The statuses are the other way round here: 0 means that the second copy
                         // of the same user was refused, as it should be.
                         const SettingsLock lock = SettingsLock::acquire(file);
                         return lock.busy() ? 0 : 1;
                     }),
              0);
    EXPECT_EQ(Slurp(file), "[S]\n");
}

// Another user's lock file beside a file in a folder everyone may write is not ours:
// it neither stops the program nor names a process.
TEST_F(Lock, AnotherUsersLockFileIsNotTrusted) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs another user: run as root to have one";
    // Everyone may write here, while the sticky bit keeps users from removing each other's files,
    // as in /tmp.
    const std::string folder = SharedFolder(dir_, "shared", 01777);
    const std::string file = folder + "/PWK.ini";
    Spit(file, "[S]\n");
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUid) != 0 || ::setuid(kOtherUid) != 0) ::_exit(100);
        const int fd = ::open((folder + "/.PWK.ini.lock").c_str(), O_RDWR | O_CREAT, 0644);
        // The other user's file looks like a real lock: it names process 1, which always runs, and
        // it is held by flock. Believing it would stop the program and report that process as the
        // holder.
        const bool ok = fd >= 0 && ::write(fd, "1\n", 2) == 2 && ::flock(fd, LOCK_EX) == 0;
        const char c = ok ? 'y' : 'n';
        char end = 0;
        if (::write(ready[1], &c, 1) != 1 || ::read(done[0], &end, 1) < 0) ::_exit(1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    // Root, who may open anyone's file, and a user who may not.
    const SettingsLock root = SettingsLock::acquire(file);
    EXPECT_TRUE(root.held()) << root.reason();
    // A holder of 0 means that none is known; in particular, the 1 in the other user's file was
    // not taken over.
    EXPECT_EQ(root.holder(), 0);
    EXPECT_EQ(AsUser(kNobody,
                     [&] {
                         const SettingsLock lock = SettingsLock::acquire(file);
                         // 1 means that the other user's file was taken for a running copy, 2 that
                         // no lock was had for some other reason.
                         return lock.held() ? 0 : lock.busy() ? 1 : 2;
                     }),
              0);
    if (::write(done[1], "x", 1) != 1) ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

// --- the seam the backend uses --------------------------------------------------------

class Seam : public SettingsFile {
protected:
    // Sends both the configuration and the runtime folder into the scratch folder, so neither the
    // user's settings nor their locks are touched. The flags keep an unset variable apart from an
    // empty one, so that TearDown can restore either. dir_/bin plays the program's folder.
    void SetUp() override {
        SettingsFile::SetUp();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadXdg_ = old != nullptr;
        if (old) oldXdg_ = old;
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        hadRuntime_ = runtime != nullptr;
        if (runtime) oldRuntime_ = runtime;
        ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        ASSERT_EQ(::mkdir((dir_ + "/run").c_str(), 0700), 0);
        ::setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
        ASSERT_EQ(::mkdir((dir_ + "/bin").c_str(), 0755), 0);
        user_ = dir_ + "/config/pinewick";
    }
    void TearDown() override {
        if (hadXdg_)
            ::setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        if (hadRuntime_)
            ::setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        SettingsFile::TearDown();
    }
    // Puts the marker where it is looked for from dir_/bin, in share/pinewick beside it. From then
    // on the program in bin counts as installed.
    void install() {
        ASSERT_EQ(::mkdir((dir_ + "/share").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((dir_ + "/share/pinewick").c_str(), 0755), 0);
        Spit(dir_ + "/share/pinewick/installed", "");
    }
    // lstat also finds a link whose target is missing.
    bool exists(const std::string& path) const {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }
    // Like listing(), but for any folder; one that cannot be opened gives an empty list.
    std::vector<std::string> names(const std::string& folder) const {
        std::vector<std::string> out;
        if (DIR* d = ::opendir(folder.c_str())) {
            while (const dirent* e = ::readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") out.push_back(n);
            }
            ::closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    bool hadXdg_ = false, hadRuntime_ = false;
    std::string oldXdg_, oldRuntime_, user_;
};

TEST_F(Seam, ThePerUserFolderIsMadeByTheFirstSaveThere) {
    pw::posix::SettingsSeam seam;
    ASSERT_EQ(seam.userFolder(dir_ + "/bin", "PWK"), user_);
    const std::string file = user_ + "/PWK.ini";
    EXPECT_EQ(seam.read(file).state, pw::SettingsFileRead::State::kMissing);
    // Locking succeeds although there is no folder yet, because a start must not make one. The
    // lock is really taken by the save further down.
    EXPECT_TRUE(seam.lock(file));
    EXPECT_FALSE(exists(dir_ + "/config")) << "a start made the per-user folder";

    ::umask(0);
    EXPECT_TRUE(seam.replace(file, "[S]\n").ok);
    EXPECT_EQ(ModeOf(dir_ + "/config"), 0700u);
    EXPECT_EQ(ModeOf(user_), 0700u);
    EXPECT_EQ(Slurp(file), "[S]\n");
    // That save took the file's lock.
    pw::posix::SettingsSeam second;
    second.userFolder(dir_ + "/bin", "PWK");
    // The second seam stands for a second copy. It is refused and can then tell which file is in
    // use and by which process.
    EXPECT_FALSE(second.lock(file));
    EXPECT_EQ(second.lastBusy().path, file);
    EXPECT_EQ(second.lastBusy().holder, ::getpid());
}

TEST_F(Seam, WhatCannotBeTheUsersFileLeavesNoPerUserFolder) {
    pw::posix::SettingsSeam seam;
    ASSERT_EQ(::mkdir((dir_ + "/config").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(user_.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((user_ + "/PWK.ini").c_str(), 0700), 0);
    EXPECT_EQ(seam.userFolder(dir_ + "/bin", "PWK"), "") << "a folder in the file's place";
    // The same folder is fine under another name, so it was the file's place that was refused and
    // not the folder.
    EXPECT_EQ(seam.userFolder(dir_ + "/bin", "Other"), user_);
    if (::geteuid() != 0) return;
    ASSERT_EQ(::symlink((dir_ + "/bin/x.ini").c_str(), (user_ + "/Planted.ini").c_str()), 0);
    ASSERT_EQ(::lchown((user_ + "/Planted.ini").c_str(), kOtherUid, kOtherUid), 0);
    EXPECT_EQ(seam.userFolder(dir_ + "/bin", "Planted"), "") << "another user's link in the file's place";
    // The real folder moves away and a link takes its place. The same link is then tried twice,
    // first as the user's own and then as another user's.
    ASSERT_EQ(::rename(user_.c_str(), (dir_ + "/elsewhere").c_str()), 0);
    ASSERT_EQ(::symlink((dir_ + "/elsewhere").c_str(), user_.c_str()), 0);
    EXPECT_EQ(seam.userFolder(dir_ + "/bin", "Other"), user_) << "the user's own link";
    ASSERT_EQ(::lchown(user_.c_str(), kOtherUid, kOtherUid), 0);
    // Only what must not come back is checked, since the next place to try depends on the home
    // folder of whoever runs the tests.
    EXPECT_NE(seam.userFolder(dir_ + "/bin", "Other"), user_) << "another user's link as the folder";
}

TEST_F(Seam, AnInstalledCopyTouchesNothingInItsOwnFolder) {
    install();
    const std::string beside = dir_ + "/bin/PWK.ini";
    Spit(beside, "[Root]\nK=1\n");
    // A temporary file of a dead process would normally be cleaned up. It is here to show that an
    // installed copy leaves even that alone.
    Spit(dir_ + "/bin/.PWK.ini.tmp-" + std::to_string(DeadPid()) + "-0", "old");
    // The listing from before is compared at the end, so anything added or removed in the
    // program's folder shows up, lock and temporary files included.
    const Names before = names(dir_ + "/bin");
    pw::posix::SettingsSeam seam;
    EXPECT_FALSE(pw::posix::SettingsSeam::besideProgram(dir_ + "/bin"));
    EXPECT_EQ(seam.userFolder(dir_ + "/bin", "PWK"), user_);
    EXPECT_EQ(seam.read(beside).state, pw::SettingsFileRead::State::kMissing) << "root's old file is not read";
    // The lock call succeeds without leaving a file, so the old settings file beside an installed
    // program does not stop it from starting.
    EXPECT_TRUE(seam.lock(beside));
    seam.removeStaleTempFiles(beside);
    EXPECT_FALSE(seam.replace(beside, "[S]\n").ok);
    EXPECT_EQ(names(dir_ + "/bin"), before);
    EXPECT_EQ(Slurp(beside), "[Root]\nK=1\n");
    // A portable copy (no marker) keeps its file beside itself.
    ASSERT_EQ(::unlink((dir_ + "/share/pinewick/installed").c_str()), 0);
    pw::posix::SettingsSeam portable;
    EXPECT_TRUE(pw::posix::SettingsSeam::besideProgram(dir_ + "/bin"));
    portable.userFolder(dir_ + "/bin", "PWK");
    EXPECT_EQ(portable.read(beside).bytes, "[Root]\nK=1\n");
    EXPECT_TRUE(portable.lock(beside));
    EXPECT_TRUE(portable.replace(beside, "[S]\n").ok);
    EXPECT_EQ(Slurp(beside), "[S]\n");
}

TEST_F(Seam, TheBusyFileIsNamedAsThisCopyKnowsIt) {
    Spit(dir_ + "/bin/PWK.ini", "[S]\n");
    ASSERT_EQ(::mkdir((dir_ + "/other").c_str(), 0755), 0);
    ASSERT_EQ(::link((dir_ + "/bin/PWK.ini").c_str(), (dir_ + "/other/PWK.ini").c_str()), 0);
    pw::posix::SettingsSeam first, second;
    ASSERT_TRUE(first.lock(dir_ + "/bin/PWK.ini"));
    // The save puts a new file under bin/PWK.ini, so the other name still leads to the old one. It
    // is linked again below, and the second copy then meets the saved file by a name that the
    // first never used.
    EXPECT_TRUE(first.replace(dir_ + "/bin/PWK.ini", "[S]\nK=1\n").ok);
    ASSERT_EQ(::unlink((dir_ + "/other/PWK.ini").c_str()), 0);
    ASSERT_EQ(::link((dir_ + "/bin/PWK.ini").c_str(), (dir_ + "/other/PWK.ini").c_str()), 0);
    EXPECT_FALSE(second.lock(dir_ + "/other/PWK.ini")) << "the saved file, by another name";
    // The path reported is the one the second copy asked for, not the one the first copy has
    // locked.
    EXPECT_EQ(second.lastBusy().path, dir_ + "/other/PWK.ini");
    EXPECT_EQ(second.lastBusy().holder, ::getpid());
}

// --- starting at login --------------------------------------------------------------------

// What is in the entry's place, or in its folder's, and whether "start at login" may
// write there: each refusal comes with its reason.
TEST_F(SettingsFile, StartAtLoginWritesOnlyWhereTheUserOwnsTheWayAndSaysWhyNot) {
    const std::string program = "/usr/games/pinewick";
    const std::string elsewhere = dir_ + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0777), 0);
    // make prepares the configuration folder of a case, works is the expected result for switching
    // on as well as off, and reason is a part of the message. An empty reason is found in any
    // text, so the cases that work do not check it.
    struct Case {
        const char* name;
        std::function<void(const std::string& config)> make;
        bool rootOnly;
        bool works;
        const char* reason;
    };
    const Case cases[] = {
        {"nothing there yet", [](const std::string&) {}, false, true, ""},
        {"a folder in the entry's place",
         [](const std::string& c) {
             ASSERT_EQ(::mkdir((c + "/autostart").c_str(), 0700), 0);
             ASSERT_EQ(::mkdir((c + "/autostart/pinewick.desktop").c_str(), 0700), 0);
         },
         false, false, "not a regular file"},
        {"the user's own link as the folder",
         [&](const std::string& c) { ASSERT_EQ(::symlink(elsewhere.c_str(), (c + "/autostart").c_str()), 0); }, false,
         true, ""},
        {"another user's link as the folder",
         [&](const std::string& c) {
             ASSERT_EQ(::symlink(elsewhere.c_str(), (c + "/autostart").c_str()), 0);
             ASSERT_EQ(::lchown((c + "/autostart").c_str(), kOtherUid, kOtherUid), 0);
         },
         true, false, "owned by another user"},
        {"another user's link as the entry",
         [&](const std::string& c) {
             ASSERT_EQ(::mkdir((c + "/autostart").c_str(), 0700), 0);
             const std::string entry = c + "/autostart/pinewick.desktop";
             ASSERT_EQ(::symlink((elsewhere + "/x.desktop").c_str(), entry.c_str()), 0);
             ASSERT_EQ(::lchown(entry.c_str(), kOtherUid, kOtherUid), 0);
         },
         true, false, "owned by another user"},
    };
    int n = 0;
    for (const Case& c : cases) {
        if (c.rootOnly && ::geteuid() != 0) continue;
        // Each case that runs gets a fresh folder, so nothing that one leaves behind can affect
        // the next.
        const std::string config = dir_ + "/config" + std::to_string(n++);
        ASSERT_EQ(::mkdir(config.c_str(), 0700), 0);
        c.make(config);
        const std::string entry = config + "/autostart/pinewick.desktop";
        // Off comes second, so in the cases that work it finds an entry to remove. The others must
        // refuse both, since removing through such a path would be as wrong as writing.
        for (const bool on : {true, false}) {
            std::string reason;
            EXPECT_EQ(pw::posix::SetAutostart(entry, on, program, &reason), c.works) << c.name << " on=" << on;
            EXPECT_TRUE(Contains(reason, c.reason)) << c.name << ": " << reason;
            if (c.works && on) EXPECT_TRUE(pw::posix::AutostartIsOn(entry)) << c.name;
        }
    }
    if (::geteuid() == 0) {
        DIR* d = ::opendir(elsewhere.c_str());
        int files = 0;
        while (const dirent* e = ::readdir(d)) files += e->d_name[0] != '.';
        ::closedir(d);
        // The case with the user's own link also writes here, so a count of 0 shows in addition
        // that switching off removed that entry again.
        EXPECT_EQ(files, 0) << "written through another user's link";
    }
}

}  // namespace
