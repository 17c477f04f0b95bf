// The command table against what is made from it: 'kelvaro --help', each
// command's help, the man page and the bash completion.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/command_table.h"
#include "cli/commands.h"
#include "core/workspace/temp_folder.h"

namespace fs = std::filesystem;
using namespace kelvaro::cli;

namespace {

// Every command by the words that call it: "build", "mbus scan".
std::vector<std::pair<std::string, const Command*>> everyCommand() {
    // A command with subcommands is listed itself and then once for each of them. The pointers are
    // used after the loops, so the tables must outlast the calls that return them.
    std::vector<std::pair<std::string, const Command*>> all;
    for (const Command& c : commands()) {
        all.emplace_back(std::string(c.name), &c);
        if (c.subcommands)
            for (const Command& sub : c.subcommands()) all.emplace_back(std::string(c.name) + " " + std::string(sub.name), &sub);
    }
    return all;
}

// The options that the usage lines of `help` name for the command `words`.
std::set<std::string> usageOptions(std::string_view help, const std::string& words) {
    // The usage ends at the first blank line; without one, find gives npos and the whole help is
    // taken.
    const std::string usage(help.substr(0, help.find("\n\n")));
    std::set<std::string> options;
    std::istringstream lines(usage);
    // Carried from line to line, so a continuation line without "kelvaro " belongs to the command
    // named above it.
    bool ours = false;
    for (std::string line; std::getline(lines, line);) {
        // The blank after the words keeps a command from matching a longer name that begins the
        // same, and the one added to the line lets it match at the line's end. For "mbus scan", a
        // line "kelvaro mbus set-baud" switches ours off. For "mbus" alone, the lines of its
        // subcommands match too.
        if (line.find("kelvaro ") != std::string::npos) ours = (line + " ").find("kelvaro " + words + " ") != std::string::npos;
        if (!ours) continue;
        const std::regex option("--[a-z][a-z-]*");
        for (std::sregex_iterator i(line.begin(), line.end(), option), end; i != end; ++i) options.insert(i->str());
    }
    return options;
}

// Splits at any run of white space, so a trailing blank gives no empty word.
std::vector<std::string> split(const std::string& words) {
    std::istringstream in(words);
    return {std::istream_iterator<std::string>(in), {}};
}

}  // namespace

TEST(CommandTable, EveryCommandAnswersHelpAndTheListNamesEachOnce) {
    const std::string usage = usageText();
    for (const auto& [words, command] : everyCommand()) {
        std::vector<std::string> args = split(words);
        args.push_back("--help");
        std::ostringstream out, err;
        EXPECT_EQ(runCommand(commands(), args, out, err), kExitOk) << words;
        EXPECT_EQ(out.str(), command->help) << words;
        EXPECT_EQ(err.str(), "");
        EXPECT_NE(command->help.find("kelvaro " + words + " "), std::string::npos) << words << ": no usage line";
    }
    for (const Command& c : commands()) {
        // The line break and the blanks tie the name to the start of a list entry, so the same
        // word within a description does not count. Equal results of find and rfind mean that the
        // entry occurs once.
        const std::string entry = "\n  " + std::string(c.name) + " ";
        EXPECT_NE(usage.find(entry), std::string::npos) << c.name;
        EXPECT_EQ(usage.find(entry), usage.rfind(entry)) << c.name;
    }
    std::ostringstream out, err;
    // An unknown command gives no exit code at all, which sets it apart from a command that ran
    // and failed.
    EXPECT_EQ(runCommand(commands(), {"no-such-command"}, out, err), std::nullopt);
}

TEST(ManPage, HasASectionForEveryCommandNamingEachOption) {
    const std::string page = manPage();
    for (const auto& [words, command] : everyCommand()) {
        // Subcommands sharing their command's help are described in its section.
        const bool own = words.find(' ') == std::string::npos || findCommand(commands(), "mbus")->help != command->help;
        if (own) {
            EXPECT_NE(page.find(".SS \"" + words + "\"\n"), std::string::npos) << words;
        }
        // An option counts when it is found anywhere on the page, as subcommands may be described
        // in their command's section.
        for (const std::string& option : usageOptions(command->help, words)) {
            // The page writes a hyphen of an option as a backslash and a hyphen, so "--add-to" is
            // looked for as "\-\-add\-to".
            const std::string typeset = std::regex_replace(option, std::regex("-"), "\\-");
            EXPECT_NE(page.find(typeset), std::string::npos) << words << ' ' << option;
        }
    }
    for (const std::string section : {".SH NAME\n", ".SH SYNOPSIS\n", ".SH EXIT STATUS\n", ".SH SEE ALSO\n"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
}

#ifndef _WIN32

namespace {

// Returns what the shell command prints on standard output; callers that want its errors too add
// 2>&1. The exit status is dropped, and a pipe that cannot be opened gives an empty text.
std::string commandOutput(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

}  // namespace

// groff reads the page without a warning (a stray macro, an unescaped
// line starting with a dot or a quote).
TEST(ManPage, FormatsWithoutWarnings) {
    if (commandOutput("command -v groff").empty()) GTEST_SKIP() << "no groff";
    TempFolder dir;
    // The unnamed stream closes at the end of this statement, so the page is on disk before groff
    // reads it.
    std::ofstream(dir.path() / "kelvaro.1") << manPage();
    // -z suppresses the formatted page and 2>&1 brings in the error stream, so what remains is the
    // warnings.
    const std::string warnings = commandOutput("LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z '" +
                                               (dir.path() / "kelvaro.1").string() + "' 2>&1");
    EXPECT_EQ(warnings, "");
}

// The completion in bash, with the two functions of the bash-completion
// package that it calls standing in: _filedir answers "<files:ITS ARGUMENTS>".
class Completion : public ::testing::Test {
protected:
    // The run script does what bash does before it calls a completion. For "kelvaro dump " the
    // words are kelvaro, dump and an added empty one, so cword is 2, cur is empty and prev is
    // dump. It then prints the offers on one line, separated by blanks.
    void SetUp() override {
        std::ofstream(dir.path() / "completion") << bashCompletion();
        std::ofstream(dir.path() / "run") <<
            "_init_completion() { words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; cur=${words[cword]};"
            " prev=${words[cword-1]}; }\n"
            "_filedir() { COMPREPLY=(\"<files:$*>\"); }\n"
            "source \"$(dirname \"$0\")/completion\"\n"
            "COMP_WORDS=($1); [[ $1 == *' ' ]] && COMP_WORDS+=('')\n"
            "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()\n"
            "_kelvaro; echo \"${COMPREPLY[*]}\"\n";
    }
    // What the completion offers after `line` (a trailing blank starts a new word).
    std::string complete(const std::string& line) {
        // The line stands in single quotes, so it must not contain one itself. Errors from bash
        // join the offers and so make a comparison fail.
        std::string offered = commandOutput("bash '" + (dir.path() / "run").string() + "' '" + line + "' 2>&1");
        // Drops the line end that echo adds, so that no offers give an empty string.
        if (!offered.empty() && offered.back() == '\n') offered.pop_back();
        return offered;
    }
    TempFolder dir;
};

TEST_F(Completion, OffersEveryCommandAndEachOfItsOptions) {
    const std::set<std::string> first = [&] {
        const auto words = split(complete("kelvaro "));
        return std::set<std::string>(words.begin(), words.end());
    }();
    for (const auto& [words, command] : everyCommand()) {
        const std::string name = split(words).front();
        EXPECT_TRUE(first.contains(name)) << name;
        if (command->subcommands) continue;  // its subcommands have the options
        // The bare "--" as the word being typed asks for the options instead of the arguments.
        const auto offered = split(complete("kelvaro " + words + " --"));
        for (const std::string& option : usageOptions(command->help, words))
            EXPECT_NE(std::find(offered.begin(), offered.end(), option), offered.end()) << words << ' ' << option;
    }
}

// Offers are compared as one string, so their order counts. "<files:-d>" asks for folders,
// "<files:>" for files of any kind, and an empty string means that nothing is offered. The dump
// lines show an option's value being skipped: after "--project " a folder is due, and after
// "--project p " the image file is again.
TEST_F(Completion, ArgumentsByTheirPlace) {
    const struct {
        const char* line;
        const char* offered;
    } cases[] = {
        {"kelvaro dump ", "<files:bin>"},
        {"kelvaro dump --project ", "<files:-d>"},
        {"kelvaro dump --project p ", "<files:bin>"},
        {"kelvaro build ", "<files:-d>"},
        {"kelvaro import-meters ", "<files:-d>"},
        {"kelvaro import-meters p ", "<files:@(csv|xls)>"},
        {"kelvaro export-meters p ", "<files:csv>"},
        {"kelvaro update COM3 ", "FW NO"},
        {"kelvaro update COM3 FW NO P", "PW"},
        {"kelvaro update COM3 FW FR PW PR ", "<files:sim>"},
        {"kelvaro update COM3 FW FR PW PR fw.sim ", "<files:-d>"},
        {"kelvaro update COM3 FW FR PW PR fw.sim bin ", ""},
        {"kelvaro mbus ", "decode scan read set-address set-baud verify --help"},
        {"kelvaro mbus set-address --f", "--force"},
        {"kelvaro mbus decode ", "<files:>"},
        {"kelvaro mbus scan --baud ", ""},
        {"kelvaro mbus scan --baud 2400 --q", "--quick"},
        {"kelvaro mbus read --add-to ", "<files:-d>"},
        {"kelvaro new ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(complete(c.line), c.offered) << c.line;
    // A port: the files that begin so, /dev/tty... when nothing is typed yet.
    EXPECT_NE(complete("kelvaro ports --check ").find("/dev/tty"), std::string::npos);
    // Holds as long as no other device name begins with /dev/nul.
    EXPECT_EQ(complete("kelvaro mbus scan /dev/nul"), "/dev/null");
}

#endif
