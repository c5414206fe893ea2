// A program run on a pseudo-terminal whose screen is modelled by libvterm.
//
// The session keeps a descriptor of the terminal's slave side open for its
// whole life, so the terminal outlives the program: its settings and the
// bytes still in its input queue can be read after the program ended.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/program_environment.h"
#include "support/terminal_answers.h"

struct PtyOptions {
    int rows = 25;
    int cols = 80;
    int pixel_width = 0;  // the size the terminal reports in pixels; 0 for none
    int pixel_height = 0;
    // "NAME=value", added to or overriding the inherited ones.
    std::vector<std::string> env = program_environment();
    std::string stdin_path;   // standard input from this file when not empty
    std::string stdout_path;  // standard output to this file when not empty
    // The terminal answers the program's queries as a terminal without
    // graphics does (support/terminal_answers.h); a silent one answers
    // nothing, and the test may type replies itself.
    bool answer_queries = true;
    // Answers reach the program this much later, as over a slow link.
    int answer_delay_ms = 0;

    // A terminal that answers nothing.
    PtyOptions& silent() {
        answer_queries = false;
        return *this;
    }

    PtyOptions& set(const std::string& setting) {
        set_in(env, setting);
        return *this;
    }
};

class PtySession {
  public:
    explicit PtySession(const std::string& program, std::vector<std::string> args = {},
                        PtyOptions options = {});
    ~PtySession();  // kills the program if it still runs
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Bytes typed on the keyboard.
    void type(std::string_view bytes);

    // Feeds the program's output to the screen until cond holds; false on timeout.
    bool wait_for(const std::function<bool()>& cond, int timeout_ms);
    // Feeds the program's output to the screen for ms: for tests about what
    // happens over a time, such as keys apart by more than a key's sequence.
    void pause(int ms);
    bool wait_for_text(std::string_view text, int timeout_ms);  // anywhere on the screen
    // Until nothing arrives for quiet_ms (or timeout_ms passed).
    void settle(int quiet_ms, int timeout_ms);

    int rows() const;
    int cols() const;
    std::string row_text(int row) const;              // UTF-8, trailing blanks trimmed
    std::string screen_text() const;                  // every row, each ended by '\n'
    std::uint32_t cell_char(int row, int col) const;  // code point, 0 for an empty cell
    VTermColor cell_fg(int row, int col) const;
    VTermColor cell_bg(int row, int col) const;
    struct Cursor {
        int row;
        int col;
        bool visible;
    };
    Cursor cursor() const;
    // Rows pushed off the top of the screen by scrolling, oldest first.
    const std::vector<std::string>& scrollback() const { return scrollback_; }

    // The exit code (128 + signal number when killed); nullopt on timeout.
    // Output written before the end is on the screen afterwards.
    std::optional<int> wait_exit(int timeout_ms);
    bool running();

    const std::string& output() const { return output_; }  // every byte written to the terminal

    // New window size: the program gets SIGWINCH.
    void resize(int rows, int cols);

    // The terminal goes away: its master side is closed. Nothing more is
    // typed or read after this.
    void hang_up();

    // The terminal's settings as they stand now.
    termios terminal_settings() const;
    // The bytes still waiting in the terminal's input queue, taken out of it.
    // Switches the terminal to raw mode to read them, so call it last.
    std::string read_pending_input();

    // The answers to queries that have reached the program so far.
    int answers_written() const { return answers_written_; }

    int master_fd() const { return master_; }
    pid_t pid() const { return pid_; }

  private:
    bool pump(int timeout_ms);  // true when output arrived
    void write_due_answers();
    void drain();
    static int on_pushline(int cols, const VTermScreenCell* cells, void* user);
    static int on_termprop(VTermProp prop, VTermValue* value, void* user);

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    std::optional<int> exit_code_;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
    bool cursor_visible_ = true;
    std::string output_;
    std::size_t fed_ = 0;  // how much of it the screen has taken
    std::vector<std::string> scrollback_;
    struct Answer {
        std::chrono::steady_clock::time_point due;
        std::string bytes;
    };
    std::optional<TerminalAnswers> terminal_;  // empty for a silent terminal
    std::deque<Answer> answers_;
    int answer_delay_ms_ = 0;
    int answers_written_ = 0;
};
