// The terminal harness itself, against the shell: what the other end-to-end
// tests rely on.
#include <gtest/gtest.h>

#include "support/pty_session.h"

namespace {

TEST(PtySession, ScreenCursorAndExitCode) {
    PtySession s("/bin/sh", {"-c", "printf 'ab\\033[3;5Hx\\303\\251'; exit 3"});
    ASSERT_EQ(s.wait_exit(5000), 3);
    EXPECT_EQ(s.row_text(0), "ab");
    EXPECT_EQ(s.row_text(2), "    x\u00e9");
    EXPECT_EQ(s.cell_char(2, 5), 0xE9u);
    EXPECT_EQ(s.cell_char(1, 0), 0u);
    EXPECT_EQ(s.cursor().row, 2);
    EXPECT_EQ(s.cursor().col, 6);
    EXPECT_NE(s.output().find("\033[3;5H"), std::string::npos);
}

// A character whose bytes come in two reads, after other text: the program
// writes its first byte, waits for a key, then writes the rest.
TEST(PtySession, ACharacterSplitBetweenReadsShowsWhole) {
    PtySession s("/bin/sh", {"-c",
                             "stty raw -echo; printf '   \\342'; head -c 1 >/dev/null; "
                             "printf '\\242\\270'; head -c 1 >/dev/null"});
    ASSERT_TRUE(s.wait_for([&] { return s.output().ends_with("   \342"); }, 5000));
    s.type("x");
    ASSERT_TRUE(s.wait_for([&] { return s.output().ends_with("\242\270"); }, 5000));
    EXPECT_EQ(s.row_text(0), "   \u28b8");
    s.type("x");
    EXPECT_EQ(s.wait_exit(5000), 0);
}

TEST(PtySession, EnvironmentSizeAndRedirection) {
    char path[] = "/tmp/pty_session_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    PtyOptions options;
    options.rows = 30;
    options.cols = 100;
    options.set("PTY_SESSION_PROBE=seen");
    options.stdout_path = path;
    PtySession s("/bin/sh", {"-c", "echo $PTY_SESSION_PROBE; stty size > /dev/tty"}, options);
    ASSERT_EQ(s.wait_exit(5000), 0);
    EXPECT_EQ(s.row_text(0), "30 100");
    FILE* f = std::fopen(path, "r");
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    std::fclose(f);
    std::remove(path);
    EXPECT_STREQ(line, "seen\n");
}

TEST(PtySession, AnswersTheDeviceAttributesUnlessSilent) {
    // Reads what comes back, giving up after half a second; the query is
    // written in two parts, as a program may write it.
    const std::string ask =
        "stty raw -echo min 0 time 5; printf '\\033['; printf 'c'; head -c 9 | od -An -c";
    PtySession answering("/bin/sh", {"-c", ask});
    ASSERT_EQ(answering.wait_exit(5000), 0);
    EXPECT_NE(answering.screen_text().find("033   [   ?   6   2   ;   2   2   c"),
              std::string::npos)
        << answering.screen_text();
    EXPECT_EQ(answering.answers_written(), 1);

    PtySession silent("/bin/sh", {"-c", ask}, PtyOptions().silent());
    ASSERT_EQ(silent.wait_exit(5000), 0);
    EXPECT_EQ(silent.screen_text().find("033"), std::string::npos) << silent.screen_text();
}

TEST(PtySession, PendingInputSurvivesTheProgram) {
    PtySession s("/bin/sh", {"-c", "stty raw -echo; echo ready; sleep 0.3"});
    ASSERT_TRUE(s.wait_for_text("ready", 5000));
    s.type("k");
    ASSERT_EQ(s.wait_exit(5000), 0);
    EXPECT_EQ(s.read_pending_input(), "k");
}

TEST(PtySession, ResizeReachesTheProgram) {
    PtySession s("/bin/sh", {"-c",
                             "trap 'stty size; exit 0' WINCH; echo ready; "
                             "while :; do sleep 0.05; done"});
    ASSERT_TRUE(s.wait_for_text("ready", 5000));
    s.resize(20, 60);
    ASSERT_EQ(s.wait_exit(5000), 0);
    EXPECT_NE(s.screen_text().find("20 60"), std::string::npos) << s.screen_text();
}

TEST(PtySession, ScrolledRowsAreKept) {
    PtyOptions options;
    options.rows = 3;
    PtySession s("/bin/sh", {"-c", "printf 'one\\ntwo\\nthree\\nfour'"}, options);
    ASSERT_EQ(s.wait_exit(5000), 0);
    EXPECT_EQ(s.scrollback(), std::vector<std::string>{"one"});
    EXPECT_EQ(s.row_text(2), "four");
}

}  // namespace
