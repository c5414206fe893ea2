// The whole program on a pseudo-terminal that answers no query, so that the
// picture goes to the text cells.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/displays/cell_encoder.h"
#include "support/pictures.h"
#include "support/pty_session.h"

namespace {

constexpr int TIMEOUT_MS = 5000;

PtyOptions terminal(const char* term, const char* lang, int rows = 24, int cols = 80) {
    PtyOptions options;
    options.rows = rows;
    options.cols = cols;
    options.set(std::string("TERM=") + term).set(std::string("LANG=") + lang);
    return options;
}

// The picture's cells have a black background whatever the theme, the others
// the terminal's own.
bool cell_shows(const PtySession& session, int row, int col, bool inside, Cell cell,
                CellCharset charset) {
    VTermColor bg = session.cell_bg(row, col);
    if (inside ? !(VTERM_COLOR_IS_INDEXED(&bg) && bg.indexed.idx == 0)
               : !VTERM_COLOR_IS_DEFAULT_BG(&bg))
        return false;
    const std::uint32_t shown = session.cell_char(row, col);
    if (cell.dots == 0) return shown == 0 || shown == ' ';
    const std::string glyph = cell_glyph(cell, charset);
    const std::uint32_t wanted =
        charset == CellCharset::ASCII ? static_cast<unsigned char>(glyph[0]) : 0x2800 + cell.dots;
    if (shown != wanted) return false;
    VTermColor fg = session.cell_fg(row, col);
    // Points green, axes bright white, in the terminal's numbering.
    const int index = cell.colour == 2 ? 2 : 15;
    return VTERM_COLOR_IS_INDEXED(&fg) && fg.indexed.idx == index;
}

// Every cell of the picture shows what it should; the rest of the screen
// above `free_from` is blank.
int wrong_cells(const PtySession& session, const Framebuffer& fb, int rows, int cols,
                CellCharset charset, int free_from) {
    const CellLayout layout = lay_out_cells(cols, rows);
    const CellGrid cells = encode_cells(fb, layout);
    int wrong = 0;
    for (int row = 0; row < free_from; ++row) {
        for (int col = 0; col < cols; ++col) {
            const int r = row - layout.top;
            const int c = col - layout.left;
            const bool inside = r >= 0 && r < layout.rows && c >= 0 && c < layout.columns;
            const Cell cell =
                inside ? cells[static_cast<std::size_t>(r) * layout.columns + c] : Cell{};
            if (!cell_shows(session, row, col, inside, cell, charset)) ++wrong;
        }
    }
    return wrong;
}

bool screen_blank(const PtySession& session) {
    return session.screen_text().find_first_not_of(" \n") == std::string::npos;
}

struct CharsetCase {
    const char* lang;
    CellCharset charset;
};
void PrintTo(const CharsetCase& c, std::ostream* os) {
    *os << "LANG=" << c.lang;
}

class TerminalPictureTest : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(TerminalPictureTest, TheLocusAppearsAndAKeyEndsTheRunOnABlankScreen) {
    const auto expected = locus_picture();
    PtySession session(CRLOCUS_BINARY, {}, terminal("xterm-256color", GetParam().lang));
    ASSERT_TRUE(session.wait_for_text("chcete", TIMEOUT_MS));
    session.type("0 500\r");
    EXPECT_TRUE(session.wait_for(
        [&] { return wrong_cells(session, *expected, 24, 80, GetParam().charset, 24) == 0; },
        TIMEOUT_MS))
        << session.screen_text();
    EXPECT_FALSE(session.cursor().visible);

    session.type("x");
    EXPECT_EQ(session.wait_exit(TIMEOUT_MS), 0);
    EXPECT_TRUE(screen_blank(session)) << session.screen_text();
    EXPECT_TRUE(session.cursor().visible);
    EXPECT_EQ(session.cursor().row, 0);
    EXPECT_EQ(session.cursor().col, 0);
}

INSTANTIATE_TEST_SUITE_P(Charsets, TerminalPictureTest,
                         testing::Values(CharsetCase{"C.UTF-8", CellCharset::BRAILLE},
                                         CharsetCase{"C", CellCharset::ASCII}));

// "0 500" typed at the prompt of an 80x24 terminal, its locus drawn in
// braille cells.
bool typed_range_drawn(PtySession& session, const Framebuffer& expected) {
    if (!session.wait_for_text("chcete", TIMEOUT_MS)) return false;
    session.type("0 500\r");
    return session.wait_for(
        [&] { return wrong_cells(session, expected, 24, 80, CellCharset::BRAILLE, 24) == 0; },
        TIMEOUT_MS);
}

TEST(TerminalPicture, AResizeRedrawsThePictureAtTheNewSize) {
    const auto expected = locus_picture();
    PtySession session(CRLOCUS_BINARY, {}, terminal("xterm-256color", "C.UTF-8"));
    ASSERT_TRUE(typed_range_drawn(session, *expected));

    session.resize(50, 120);
    EXPECT_TRUE(session.wait_for(
        [&] { return wrong_cells(session, *expected, 50, 120, CellCharset::BRAILLE, 50) == 0; },
        TIMEOUT_MS))
        << session.screen_text();
    session.type("x");
    EXPECT_EQ(session.wait_exit(TIMEOUT_MS), 0);
}

// Stopped, the program's screen is anyone's: continued, it draws the whole
// picture again on a cleared screen.
TEST(TerminalPicture, AStoppedAndContinuedRunDrawsThePictureAgain) {
    const auto expected = locus_picture();
    PtySession session(CRLOCUS_BINARY, {}, terminal("xterm-256color", "C.UTF-8"));
    ASSERT_TRUE(typed_range_drawn(session, *expected));
    session.settle(50, TIMEOUT_MS);
    const std::size_t shown = session.output().size();

    kill(session.pid(), SIGSTOP);
    kill(session.pid(), SIGCONT);
    EXPECT_TRUE(session.wait_for(
        [&] {
            const std::size_t cleared = session.output().find("\x1b[2J", shown);
            return cleared != std::string::npos &&
                   session.output().find("\xe2\xa0", cleared) != std::string::npos &&
                   wrong_cells(session, *expected, 24, 80, CellCharset::BRAILLE, 24) == 0;
        },
        TIMEOUT_MS))
        << session.output().substr(shown);
    EXPECT_FALSE(session.cursor().visible);
    session.type("x");
    EXPECT_EQ(session.wait_exit(TIMEOUT_MS), 0);
}

TEST(TerminalPicture, WithoutADisplayTheDialogueStaysAndTheExitCodeIsOne) {
    PtySession session(CRLOCUS_BINARY, {}, terminal("dumb", "C.UTF-8"));
    ASSERT_TRUE(session.wait_for_text("chcete", TIMEOUT_MS));
    session.type("10 1000\r");
    EXPECT_EQ(session.wait_exit(TIMEOUT_MS), 1);
    EXPECT_EQ(session.row_text(0),
              "V jakem rozmezi frekvence chcete charakteristiku vykreslit : 10 1000");
    EXPECT_EQ(session.screen_text().find_first_not_of(" \n", session.row_text(0).size() + 1),
              std::string::npos)
        << session.screen_text();
}

TEST(TerminalPicture, AnErrorWhileDrawingLeavesTheAxesWithTheReportUnderThem) {
    const auto axes = locus_picture(640, 480, false);
    PtySession session(CRLOCUS_BINARY, {}, terminal("xterm-256color", "C.UTF-8"));
    ASSERT_TRUE(session.wait_for_text("chcete", TIMEOUT_MS));
    session.type("0 1e38\r");
    EXPECT_EQ(session.wait_exit(TIMEOUT_MS), 205);
    const CellLayout layout = lay_out_cells(80, 24);
    EXPECT_EQ(wrong_cells(session, *axes, 24, 80, CellCharset::BRAILLE, layout.rows), 0)
        << session.screen_text();
    const std::string report = session.row_text(layout.rows);
    EXPECT_EQ(report.rfind("Runtime error 205 at ", 0), 0U) << session.screen_text();
    EXPECT_EQ(report.size(), std::string("Runtime error 205 at 0000:0000.").size());
    EXPECT_EQ(session.cursor().row, layout.rows + 1);
    EXPECT_EQ(session.cursor().col, 0);
    EXPECT_TRUE(session.cursor().visible);
    EXPECT_TRUE(session.scrollback().empty());
}

}  // namespace
