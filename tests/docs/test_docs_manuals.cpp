// The manual pages: they render cleanly, and what they list says the same as
// the README and the programs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"

namespace {

const std::string SOURCE = CRLOCUS_SOURCE_DIR;

// A file that must be there: of the tree, or written by a run.
std::string read_present(const std::string& path) {
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    return read_file(path);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Roff and Markdown written as the plain text a reader sees.
std::string plain(std::string text) {
    for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP", "`"}) replace_all(text, font, "");
    replace_all(text, "\\-", "-");
    replace_all(text, "\\e", "\\");
    return trimmed(text);
}

using Items = std::vector<std::pair<std::string, std::string>>;

// The rows of the first table under a README heading.
Items readme_table(const std::string& readme, const std::string& heading) {
    Items rows;
    const std::vector<std::string> lines = lines_of(readme);
    std::size_t i = 0;
    while (i < lines.size() && lines[i] != heading) ++i;
    EXPECT_LT(i, lines.size()) << heading;
    while (i < lines.size() && lines[i].rfind("|", 0) != 0) ++i;
    for (i += 2; i < lines.size() && lines[i].rfind("|", 0) == 0; ++i) {
        const std::string& row = lines[i];
        const std::size_t middle = row.find(" | ");
        rows.emplace_back(plain(row.substr(1, middle - 1)),
                          plain(row.substr(middle + 3, row.size() - middle - 5)));
    }
    return rows;
}

// The tagged paragraphs (.TP) of a manual page's section or subsection.
Items manual_items(const std::string& manual, const std::string& section) {
    Items items;
    const std::vector<std::string> lines = lines_of(manual);
    std::size_t i = 0;
    while (i < lines.size() && lines[i] != ".SH " + section && lines[i] != ".SS " + section) ++i;
    EXPECT_LT(i, lines.size()) << section;
    for (++i; i < lines.size() && lines[i].rfind(".SH", 0) != 0; ++i) {
        if (lines[i] != ".TP" || i + 1 >= lines.size()) continue;
        std::string tag = lines[++i];
        if (tag.rfind(".B ", 0) == 0) tag = tag.substr(3);
        std::string body;
        while (i + 1 < lines.size() && lines[i + 1].rfind(".", 0) != 0)
            body += (body.empty() ? "" : " ") + lines[++i];
        items.emplace_back(plain(tag), plain(body));
    }
    return items;
}

std::string printed(const Items& items) {
    std::string text;
    for (const auto& [tag, body] : items) text += tag + " | " + body + "\n";
    return text;
}

struct ShellRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// A shell command with its two outputs kept.
ShellRun run_shell(const std::string& command) {
    const std::string stem =
        (std::filesystem::temp_directory_path() / ("crlocus-docs-" + std::to_string(getpid())))
            .string();
    const int status = std::system((command + " >'" + stem + ".out' 2>'" + stem + ".err'").c_str());
    ShellRun run;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_present(stem + ".out");
    run.err = read_present(stem + ".err");
    std::filesystem::remove(stem + ".out");
    std::filesystem::remove(stem + ".err");
    return run;
}

TEST(DocsManuals, RenderWithoutWarnings) {
    for (const char* page : {"crlocus.1", "crlocus-table.1"}) {
        const ShellRun run = run_shell("MANWIDTH=80 man --warnings -E UTF-8 -l '" + SOURCE +
                                       "/docs/man/" + page + "'");
        EXPECT_EQ(run.exit_code, 0) << page;
        EXPECT_EQ(run.err, "") << page;
        EXPECT_NE(run.out.find("EXIT STATUS"), std::string::npos) << page;
    }
}

// Asked what it is, the program answers without taking a terminal: run with
// none, a start of the dialogue would end with exit code 2.
TEST(DocsManuals, TheProgramAnswersHelpAndVersionWithoutATerminal) {
    const ShellRun help = run_shell("setsid -w '" CRLOCUS_BINARY "' --help </dev/null");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: crlocus\n", 0), 0u) << help.out;
    const ShellRun version = run_shell("setsid -w '" CRLOCUS_BINARY "' --version </dev/null");
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "crlocus " CRLOCUS_VERSION "\n");
    EXPECT_EQ(run_shell("setsid -w '" CRLOCUS_BINARY "' --verbose </dev/null").exit_code, 2)
        << "any other argument is ignored and the run needs its terminal";
}

TEST(DocsManuals, SayWhatTheReadmeSays) {
    const std::string readme = read_present(SOURCE + "/README.md");
    const std::string program = read_present(SOURCE + "/docs/man/crlocus.1");
    const std::string table = read_present(SOURCE + "/docs/man/crlocus-table.1");
    struct Pair {
        const char* heading;
        const std::string* manual;
        const char* section;
    };
    const Pair pairs[] = {
        {"### Typing the range", &program, "TYPING THE RANGE"},
        {"### Where the picture appears", &program, "DISPLAYS"},
        {"### Exit codes", &program, "EXIT STATUS"},
        {"## crlocus-table", &table, "DESCRIPTION"},
    };
    for (const Pair& p : pairs) {
        const Items from_readme = readme_table(readme, p.heading);
        EXPECT_FALSE(from_readme.empty()) << p.heading;
        EXPECT_EQ(printed(manual_items(*p.manual, p.section)), printed(from_readme)) << p.heading;
    }
}

TEST(DocsManuals, NameTheVersionTheProgramsPrint) {
    for (const char* page : {"crlocus.1", "crlocus-table.1"}) {
        const std::string first = lines_of(read_present(SOURCE + "/docs/man/" + page)).at(0);
        EXPECT_NE(first.find("\"crlocus " CRLOCUS_VERSION "\""), std::string::npos) << first;
    }
}

}  // namespace
