// The copies' mailboxes (platform/os/posix/CopySocket) in a scratch folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/posix/CopySocket.h"

namespace pw::posix {
namespace {

// Each test gets a scratch folder of its own and hands it to every CopySocket call that takes a
// folder, so the mailboxes of copies really running on the machine stay out of the test.
struct CopySocketTest : ::testing::Test {
    std::string folder;
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char name[] = "/tmp/pw-copies-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(CopySocketTest, AMessageReachesTheListeningCopyOnceAndInOrder) {
    CopySocket mine;
    ASSERT_TRUE(mine.listen(folder));
    EXPECT_TRUE(mine.receive().empty());
    EXPECT_TRUE(CopySocket::send(getpid(), "wake", folder));
    EXPECT_TRUE(CopySocket::send(getpid(), "quit", folder));
    // The process writes to itself, since a mailbox is addressed by process id. One receive drains
    // both messages in sending order, and the next finds nothing.
    EXPECT_EQ(mine.receive(), (std::vector<std::string>{"wake", "quit"}));
    EXPECT_TRUE(mine.receive().empty());
}

TEST_F(CopySocketTest, ADeadCopysMailboxIsRemovedAndOnlyMailboxesCount) {
    // A socket file of a process that is gone: nobody listens on it.
    {
        CopySocket other;
        ASSERT_TRUE(other.listen(folder));
    }  // its file goes with it; leave one behind as a killed copy would
    const std::string stale = folder + "/99999999.sock";
    {
        CopySocket killed;
        ASSERT_TRUE(killed.listen(folder));
        // The socket file moves away while its owner still listens, so the owner's own clean-up
        // under the old name misses it and the file stays.
        ASSERT_EQ(rename((folder + "/" + std::to_string(getpid()) + ".sock").c_str(), stale.c_str()), 0);
    }
    std::ofstream(folder + "/notes.txt") << "x";
    // Being listed does not mean being alive: the dead copy counts until a send to it fails, and
    // that send removes its file.
    EXPECT_EQ(CopySocket::copies(folder), (std::vector<long>{99999999}));
    EXPECT_FALSE(CopySocket::send(99999999, "wake", folder));
    EXPECT_NE(access(stale.c_str(), F_OK), 0) << "the dead copy's mailbox is still there";
    EXPECT_FALSE(CopySocket::send(0, "wake", folder));
}

TEST_F(CopySocketTest, TheUsualFolderIsTheUsersAloneInTheRuntimeFolder) {
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied because setenv may invalidate the pointer from getenv; afterwards that
    // pointer only tells set from unset.
    const std::string saved = before ? before : "";
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    EXPECT_EQ(CopySocket::usualFolder(), folder + "/pinewick");
    struct stat st {};
    ASSERT_EQ(stat((folder + "/pinewick").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    chmod((folder + "/pinewick").c_str(), 0755);  // others may look in: not ours alone
    EXPECT_EQ(CopySocket::usualFolder(), "");
    setenv("XDG_RUNTIME_DIR", "relative", 1);
    EXPECT_EQ(CopySocket::usualFolder(), "");
    if (before)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace pw::posix
