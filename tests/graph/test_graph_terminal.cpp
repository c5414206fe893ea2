// The whole program on a pseudo-terminal that answers no query, so that the
// picture goes to the text cells.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/displays/cell_encoder.h"
#include "platform/escapes.h"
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

// The picture's pixels the cell (counted from 0) shows, widened by one
// cell's size each way: where the readout may name a sample from.
struct Box {
    int left, top, right, bottom;
    bool holds(SamplePixel p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
};
Box cell_and_beside(const CellLayout& layout, int column, int row) {
    const PixelSpan x = pixels_of_dots(2 * (column - layout.left), 2 * (column - layout.left) + 2,
                                       layout.dot_width, 640);
    const PixelSpan y =
        pixels_of_dots(4 * (row - layout.top), 4 * (row - layout.top) + 4, layout.dot_height, 480);
    const int w = x.end - x.first;
    const int h = y.end - y.first;
    return {x.first - w, y.first - h, x.end + w, y.end + h};
}

// The cell (counted from 0) whose dots show sample k.
std::pair<int, int> cell_of_sample(const CellLayout& layout, int k) {
    const auto [x, y] = sample_pixel(k);
    for (int row = layout.top; row < layout.top + layout.rows; ++row)
        for (int column = layout.left; column < layout.left + layout.columns; ++column) {
            const Box b = cell_and_beside(layout, column, row);
            const int w = (b.right - b.left) / 3;
            const int h = (b.bottom - b.top) / 3;
            if (Box{b.left + w, b.top + h, b.right - w, b.bottom - h}.holds({x, y}))
                return {column, row};
        }
    return {-1, -1};
}

std::string motion_report(int column, int row) {  // counted from 0
    return "\x1b[<35;" + std::to_string(column + 1) + ";" + std::to_string(row + 1) + "M";
}

// Mouse reports are on from the first ON to the OFF behind the last ON.
bool reports_on(const std::string& output) {
    const std::size_t on = output.rfind(MOUSE_REPORTS_ON);
    return on != std::string::npos && output.find(MOUSE_REPORTS_OFF, on) == std::string::npos;
}

bool reports_asked(const std::string& output) {
    return output.find(MOUSE_REPORTS_ON) != std::string::npos;
}

class TerminalReadoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        session = std::make_unique<PtySession>(CRLOCUS_BINARY, std::vector<std::string>{},
                                               terminal("xterm-256color", "C.UTF-8"));
        ASSERT_TRUE(typed_range_drawn(*session, *locus_picture()));
        ASSERT_TRUE(session->wait_for([&] { return reports_on(session->output()); }, TIMEOUT_MS));
    }
    // The line under the picture from the picture's left edge on.
    std::string readout() const {
        const std::string line = session->row_text(layout.top + layout.rows);
        return line.substr(std::min(line.size(), std::size_t(layout.left)));
    }

    const CellLayout layout = lay_out_cells(80, 24);
    std::unique_ptr<PtySession> session;
};

// The line under the picture names a sample in or beside the cell under the
// pointer, and goes blank over a cell with none near; neither a move nor a
// click is a key, in either form of report.
TEST_F(TerminalReadoutTest, TheLineUnderThePictureNamesTheSampleUnderThePointer) {
    for (const int k : {251, 20, 480}) {
        SCOPED_TRACE(k);
        const auto [column, row] = cell_of_sample(layout, k);
        ASSERT_GE(column, 0);
        session->type(motion_report(column, row));
        int named = 0;
        ASSERT_TRUE(session->wait_for(
            [&] {
                named = 0;
                return std::sscanf(readout().c_str(), "k = %d", &named) == 1 &&
                       readout().rfind("k = " + std::to_string(named) +
                                           "  f = " + std::to_string(named) + " Hz  H = 0.",
                                       0) == 0 &&
                       cell_and_beside(layout, column, row).holds(sample_pixel(named));
            },
            TIMEOUT_MS))
            << readout();
        // The readout starts under the picture's left edge.
        EXPECT_EQ(session->cell_char(layout.top + layout.rows, layout.left), 'k');
    }
    // Far from every point: the top right corner of the picture.
    session->type(motion_report(layout.left + layout.columns - 1, layout.top));
    EXPECT_TRUE(session->wait_for([&] { return readout().empty(); }, TIMEOUT_MS)) << readout();

    const auto [column, row] = cell_of_sample(layout, 300);
    const std::string c = std::to_string(column + 1);
    const std::string r = std::to_string(row + 1);
    // A click, a release and a move in the older form.
    session->type("\x1b[<0;" + c + ";" + r + "M\x1b[<0;" + c + ";" + r + "m");
    session->type(std::string("\x1b[M") + char(32 + 3) + char(33 + column) + char(33 + row));
    EXPECT_TRUE(session->wait_for([&] { return !readout().empty(); }, TIMEOUT_MS));
    EXPECT_TRUE(session->running());

    session->type("q");
    EXPECT_EQ(session->wait_exit(TIMEOUT_MS), 0);
    EXPECT_FALSE(reports_on(session->output()));
    EXPECT_TRUE(screen_blank(*session)) << session->screen_text();
    EXPECT_EQ(session->read_pending_input(), "q");
}

// However the run ends while the reports are on, they are off after it;
// stopped, the shell has them off, and continued, the picture has them on.
TEST_F(TerminalReadoutTest, TheReportsAreOffAfterEveryEnd) {
    kill(session->pid(), SIGTSTP);
    EXPECT_TRUE(session->wait_for(
        [&] {
            const std::string& out = session->output();
            const std::size_t off = out.rfind(MOUSE_REPORTS_OFF);
            return off != std::string::npos && out.find(MOUSE_REPORTS_ON, off) != std::string::npos;
        },
        TIMEOUT_MS))
        << "off for the stop, on again after it";
    session->type(
        motion_report(cell_of_sample(layout, 251).first, cell_of_sample(layout, 251).second));
    EXPECT_TRUE(session->wait_for([&] { return !readout().empty(); }, TIMEOUT_MS));
    session->type("\x1c");  // Ctrl-\: a break
    EXPECT_EQ(session->wait_exit(TIMEOUT_MS), 255);
    EXPECT_FALSE(reports_on(session->output()));
    // The picture goes with the break, the readout with it.
    EXPECT_EQ(session->screen_text().find_first_not_of(" \n", 2), std::string::npos)
        << session->screen_text();
}

TEST(TerminalReadout, TheReportsAreOffAfterASignalOrACrash) {
    for (const int signal : {SIGTERM, SIGHUP, SIGUSR1, SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(signal);
        PtySession session(CRLOCUS_BINARY, {}, terminal("xterm-256color", "C.UTF-8"));
        ASSERT_TRUE(typed_range_drawn(session, *locus_picture()));
        ASSERT_TRUE(session.wait_for([&] { return reports_on(session.output()); }, TIMEOUT_MS));
        kill(session.pid(), signal);
        const std::optional<int> code = session.wait_exit(TIMEOUT_MS);
        ASSERT_TRUE(code.has_value());
        // A crash ends as the signal would, or as a sanitizer's report does.
        if (signal == SIGTERM || signal == SIGHUP) {
            EXPECT_EQ(*code, 255);
        } else {
            EXPECT_NE(*code, 0);
        }
        EXPECT_FALSE(reports_on(session.output()));
    }
}

// A run that fails before the picture waits never asks; nor does one on a
// terminal that places no cursor.
TEST(TerminalReadout, NoReportsAreAskedWhereThereIsNoWait) {
    PtySession failing(CRLOCUS_BINARY, {}, terminal("xterm-256color", "C.UTF-8"));
    ASSERT_TRUE(failing.wait_for_text("chcete", TIMEOUT_MS));
    failing.type("0 1e38\r");
    EXPECT_EQ(failing.wait_exit(TIMEOUT_MS), 205);
    EXPECT_FALSE(reports_asked(failing.output()));
    // Keys typed ahead of the picture end it unread, with no reports asked.
    PtySession typed_ahead(CRLOCUS_BINARY, {}, terminal("xterm-256color", "C.UTF-8"));
    ASSERT_TRUE(typed_ahead.wait_for_text("chcete", TIMEOUT_MS));
    typed_ahead.type("0 500\rq");
    EXPECT_EQ(typed_ahead.wait_exit(TIMEOUT_MS), 0);
    EXPECT_FALSE(reports_asked(typed_ahead.output()));
    EXPECT_EQ(typed_ahead.read_pending_input(), "q");
}

}  // namespace
