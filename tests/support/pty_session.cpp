#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/utf8.h"
#include "support/program_command.h"

namespace {

// Where the bytes end that end in a whole UTF-8 character: a read may cut one
// short, and libvterm garbles a character whose bytes come in two writes after
// other text.
std::size_t whole_characters_end(std::string_view bytes) {
    // A character still open began in the last three bytes.
    const std::size_t from = bytes.size() - std::min<std::size_t>(3, bytes.size());
    Utf8Decoder decoder;
    std::size_t begun = from;
    for (std::size_t i = from; i < bytes.size();) {
        if (!decoder.open()) begun = i;
        if (decoder.feed(static_cast<std::uint8_t>(bytes[i])) != Utf8Decoder::Step::BROKEN) ++i;
    }
    return decoder.open() ? begun : bytes.size();
}

using Clock = std::chrono::steady_clock;

int ms_left(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::string cells_text(int cols, const std::function<std::uint32_t(int)>& char_at) {
    std::string text;
    std::size_t kept = 0;
    for (int col = 0; col < cols; ++col) {
        std::uint32_t c = char_at(col);
        text += utf8_encoded(c == 0 ? ' ' : c);
        if (c != 0 && c != ' ') kept = text.size();
    }
    text.resize(kept);
    return text;
}

[[noreturn]] void child_fail(const char* what) {
    std::fprintf(stderr, "pty_session child: %s: %s\n", what, std::strerror(errno));
    _exit(127);
}

}  // namespace

PtySession::PtySession(const std::string& program, std::vector<std::string> args,
                       PtyOptions options) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.cols);
    size.ws_xpixel = static_cast<unsigned short>(options.pixel_width);
    size.ws_ypixel = static_cast<unsigned short>(options.pixel_height);

    // Everything the child needs is built before the fork: after it only
    // async-signal-safe calls are made.
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        auto name = entry.substr(0, entry.find('='));
        bool overridden = false;
        for (const auto& o : options.env) {
            if (o.substr(0, o.find('=')) == name) overridden = true;
        }
        if (!overridden) env_strings.emplace_back(entry);
    }
    for (const auto& o : options.env) env_strings.push_back(o);
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_strings = program_command(program, args);
    std::vector<char*> argv;
    for (auto& a : argv_strings) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        if (!options.stdin_path.empty()) {
            int fd = open(options.stdin_path.c_str(), O_RDONLY);
            if (fd < 0 || dup2(fd, 0) < 0) child_fail("stdin");
            close(fd);
        }
        if (!options.stdout_path.empty()) {
            int fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0) child_fail("stdout");
            close(fd);
        }
        execve(argv[0], argv.data(), envp.data());
        child_fail("execve");
    }

    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) throw std::runtime_error("cannot open the terminal's slave side");
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);

    vt_ = vterm_new(options.rows, options.cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.sb_pushline = &PtySession::on_pushline;
    callbacks_.settermprop = &PtySession::on_termprop;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    answer_delay_ms_ = options.answer_delay_ms;
    if (options.answer_queries) terminal_.emplace();
}

PtySession::~PtySession() {
    if (pid_ > 0 && !exit_code_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (vt_ != nullptr) vterm_free(vt_);
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
}

int PtySession::on_pushline(int cols, const VTermScreenCell* cells, void* user) {
    auto* self = static_cast<PtySession*>(user);
    self->scrollback_.push_back(cells_text(cols, [&](int col) { return cells[col].chars[0]; }));
    return 1;
}

int PtySession::on_termprop(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) {
        static_cast<PtySession*>(user)->cursor_visible_ = value->boolean != 0;
    }
    return 1;
}

void PtySession::write_due_answers() {
    while (!answers_.empty() && answers_.front().due <= Clock::now()) {
        const std::string& bytes = answers_.front().bytes;
        if (write(master_, bytes.data(), bytes.size()) < 0) {
            // The program is gone; an answer nobody reads is no fault.
        }
        answers_.pop_front();
        ++answers_written_;
    }
}

void PtySession::type(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pump(10);
                continue;
            }
            throw std::runtime_error("cannot write to the terminal");
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool PtySession::pump(int timeout_ms) {
    write_due_answers();
    if (!answers_.empty()) timeout_ms = std::min(timeout_ms, ms_left(answers_.front().due));
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    bool got = false;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        output_.append(buffer, static_cast<std::size_t>(n));
        const std::size_t whole = whole_characters_end(output_);
        vterm_input_write(vt_, output_.data() + fed_, whole - fed_);
        fed_ = whole;
        got = true;
        if (terminal_) {
            std::string answer = terminal_->answer({buffer, static_cast<std::size_t>(n)});
            if (!answer.empty())
                answers_.push_back({Clock::now() + std::chrono::milliseconds(answer_delay_ms_),
                                    std::move(answer)});
        }
    }
    write_due_answers();
    vterm_screen_flush_damage(screen_);
    return got;
}

void PtySession::drain() {
    while (pump(0)) {
    }
}

bool PtySession::wait_for(const std::function<bool()>& cond, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    drain();
    while (!cond()) {
        int left = ms_left(deadline);
        if (left == 0) return false;
        pump(left < 20 ? left : 20);
    }
    return true;
}

void PtySession::pause(int ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (int left = ms_left(deadline); left > 0; left = ms_left(deadline)) pump(left);
}

bool PtySession::wait_for_text(std::string_view text, int timeout_ms) {
    return wait_for([&] { return screen_text().find(text) != std::string::npos; }, timeout_ms);
}

void PtySession::settle(int quiet_ms, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (ms_left(deadline) > 0) {
        if (!pump(quiet_ms)) return;
    }
}

int PtySession::rows() const {
    int rows = 0, cols = 0;
    vterm_get_size(vt_, &rows, &cols);
    return rows;
}

int PtySession::cols() const {
    int rows = 0, cols = 0;
    vterm_get_size(vt_, &rows, &cols);
    return cols;
}

std::string PtySession::row_text(int row) const {
    int rows = 0, cols = 0;
    vterm_get_size(vt_, &rows, &cols);
    return cells_text(cols, [&](int col) { return cell_char(row, col); });
}

std::string PtySession::screen_text() const {
    int rows = 0, cols = 0;
    vterm_get_size(vt_, &rows, &cols);
    std::string text;
    for (int row = 0; row < rows; ++row) text += row_text(row) + '\n';
    return text;
}

std::uint32_t PtySession::cell_char(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    return cell.chars[0];
}

VTermColor PtySession::cell_fg(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    return cell.fg;
}

VTermColor PtySession::cell_bg(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &cell);
    return cell.bg;
}

PtySession::Cursor PtySession::cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return Cursor{pos.row, pos.col, cursor_visible_};
}

bool PtySession::running() {
    if (exit_code_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    drain();
    return false;
}

std::optional<int> PtySession::wait_exit(int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (running()) {
        int left = ms_left(deadline);
        if (left == 0) return std::nullopt;
        pump(left < 10 ? left : 10);
    }
    return exit_code_;
}

void PtySession::resize(int rows, int cols) {
    drain();
    winsize size{};
    ioctl(master_, TIOCGWINSZ, &size);
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    vterm_set_size(vt_, rows, cols);
    ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::hang_up() {
    drain();
    close(master_);
    master_ = -1;
}

termios PtySession::terminal_settings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

std::string PtySession::read_pending_input() {
    termios raw = terminal_settings();
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(slave_, TCSANOW, &raw);
    std::string pending;
    char buffer[256];
    for (;;) {
        ssize_t n = read(slave_, buffer, sizeof buffer);
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
    }
    return pending;
}
