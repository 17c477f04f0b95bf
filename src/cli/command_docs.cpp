// The man page and the bash completion of kelvaro, made from the command
// tables: each command's usage lines name its arguments and options, its
// help text describes them.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <sstream>

#include "cli/command_table.h"

namespace kelvaro::cli {

namespace {

// ---- The usage lines of a help text -------------------------------------

// One argument or option of a usage line.
struct Word {
    std::string text;        // "DIR", "FW|NO", "--project"
    std::string value;       // an option's value: "DIR" for "--project DIR"
    bool option = false;
};

// "Usage: kelvaro NAME ..." and the lines after it up to the first blank
// line; a line that does not start with "kelvaro" continues the one before.
std::vector<std::string> usageLines(std::string_view help) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(help)};
    for (std::string line; std::getline(in, line) && !line.empty();) {
        if (line.starts_with("Usage: ")) line.erase(0, 7);
        const auto start = line.find_first_not_of(' ');
        // A line of blanks alone is skipped and does not end the usage part; only a line with no
        // characters at all stops the loop.
        if (start == std::string::npos) continue;
        // The first line opens an entry whatever it starts with, so that lines.back() below never
        // meets an empty vector.
        if (line.compare(start, 8, "kelvaro ") == 0 || lines.empty()) lines.push_back(line.substr(start));
        else lines.back() += " " + line.substr(start);
    }
    return lines;
}

// Strips the notation of a usage line from one token. The brackets go first, because the dots may
// stand inside them: "[KEY=VALUE...]" becomes "KEY=VALUE..." and then "KEY=VALUE". A token of
// brackets alone becomes empty.
std::string bare(std::string token) {
    std::erase_if(token, [](char c) { return c == '[' || c == ']' || c == '(' || c == ')'; });
    if (token.ends_with("...")) token.resize(token.size() - 3);
    return token;
}

// The words after "kelvaro NAME" of every usage line for `name` ("mbus
// scan" for a subcommand). An option's value is the upper-case word after
// it inside the same brackets.
std::vector<Word> usageWords(std::string_view help, std::string_view name) {
    std::vector<Word> words;
    // The closing blank makes the name match as a whole word, so "mbus scan" does not match a
    // longer name that begins the same way.
    const std::string head = "kelvaro " + std::string(name) + " ";
    for (const std::string& line : usageLines(help)) {
        if (!(line + " ").starts_with(head)) continue;
        // A usage line without arguments is one character shorter than head, as in "kelvaro ports"
        // against "kelvaro ports ". The test above matches it through the added blank, and
        // std::min keeps substr from throwing on a start past the end.
        std::istringstream in(line.substr(std::min(head.size(), line.size())));
        std::vector<std::string> raw{std::istream_iterator<std::string>(in), {}};
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const std::string token = bare(raw[i]);
            if (token.empty() || token == "|") continue;
            Word w{token, {}, token.starts_with("-")};
            // Taken from the raw token, since bare() has removed the bracket. In "[--json] DIR"
            // the bracket closes after --json, so DIR stays an argument of its own; in "[--project
            // DIR]" it is the option's value.
            const bool closed = raw[i].ends_with(']') || raw[i].ends_with(')');
            // An empty bare token is harmless here: index 0 of an empty string is the null
            // character, which is not upper case. The cast is needed because isupper is undefined
            // for negative char values.
            if (w.option && !closed && i + 1 < raw.size() && std::isupper(static_cast<unsigned char>(bare(raw[i + 1])[0])))
                w.value = bare(raw[++i]);
            words.push_back(std::move(w));
        }
    }
    return words;
}

// ---- The man page ------------------------------------------------------

std::string roff(std::string_view text) {
    // Escapes one line of text for roff: a backslash becomes \e, and a hyphen becomes \- so that
    // it stays a plain minus sign that can be copied into a shell.
    std::string r;
    for (char c : text) {
        if (c == '\\') r += "\\e";
        else if (c == '-') r += "\\-";
        else r += c;
    }
    // A dot or an apostrophe at the start of a line would be read as a roff request; the
    // zero-width \& in front prevents that. The test sees only the start of the text, so callers
    // pass one output line at a time.
    if (r.starts_with('.') || r.starts_with('\'')) r.insert(0, "\\&");
    return r;
}

std::string trimmed(const std::string& line) {
    const auto start = line.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : line.substr(start);
}

// An item of a list in a help text: "  --baud N     300, 600, ..." (an
// indented option and its value) or "scan    finds the meters ..." (a word
// and two blanks). Gives the tag's length, 0 for a line of prose.
std::size_t itemTag(const std::string& line) {
    // The length returned counts from the first character that is not a blank, so callers must cut
    // the tag from the trimmed text and not from the line.
    const std::string text = trimmed(line);
    const std::size_t indent = line.size() - text.size();
    if (indent > 0 && text.starts_with("-")) {
        std::size_t end = text.find(' ');
        // An option with nothing after it on its line has no description to set beside it and is
        // treated as prose.
        if (end == std::string::npos) return 0;
        const std::size_t next = text.find_first_not_of(' ', end);
        const std::size_t after = next == std::string::npos ? std::string::npos : text.find(' ', next);
        // Takes the option's value into the tag when the next word is all capitals or underscores.
        // For "  --baud N     300, 600" end is 6, next 7 and after 8, so the tag is the 8
        // characters "--baud N". For "  --json     prints a tree" the next word is in lower case
        // and the tag stays "--json".
        if (next != std::string::npos && after != std::string::npos && std::isupper(static_cast<unsigned char>(text[next])) &&
            std::all_of(text.begin() + next, text.begin() + after, [](char c) { return std::isupper(static_cast<unsigned char>(c)) || c == '_'; }))
            end = after;
        return end;
    }
    const std::size_t gap = text.find("  ");
    // Only lower-case letters and hyphens may stand before the two blanks, so a sentence that
    // happens to contain a double blank further on is not taken for an item.
    const bool word = gap != std::string::npos && gap > 0 &&
                      std::all_of(text.begin(), text.begin() + gap, [](char c) { return std::islower(static_cast<unsigned char>(c)) || c == '-'; });
    return word ? gap : 0;
}

// The description of a help text (after its usage lines) as man page text:
// paragraphs stay paragraphs, lists of options or subcommands become tagged
// paragraphs.
std::string roffBody(std::string_view help) {
    std::istringstream in{std::string(help)};
    std::string line, r;
    // Skips the usage lines and the blank line that ends them. A help text without a blank line is
    // used up here and gives an empty body.
    while (std::getline(in, line) && !line.empty()) {}
    // inItem is true while the lines belong to a tagged item, and paragraph is true once text has
    // been written since the last break. itemIndent holds the indentation of the item's first
    // line, against which the following lines are measured.
    bool inItem = false, paragraph = false;
    std::size_t itemIndent = 0;
    while (std::getline(in, line)) {
        const std::string text = trimmed(line);
        const std::size_t indent = line.size() - text.size();
        if (text.empty()) {
            // The break is written only after text, so several blank lines in a row give a single
            // .PP.
            if (paragraph) r += ".PP\n";
            inItem = paragraph = false;
        } else if (inItem && indent > itemIndent) {
            // A line indented deeper than the item's first line continues its description. This is
            // tested before itemTag, so a continuation that begins with a hyphen does not open an
            // item of its own.
            r += roff(text) + "\n";
        } else if (const std::size_t tag = itemTag(line)) {
            // roff's .TP takes the next output line as the tag and what follows as the indented
            // description, so the two must be on separate lines.
            r += ".TP\n\\fB" + roff(text.substr(0, tag)) + "\\fR\n" + roff(trimmed(text.substr(tag))) + "\n";
            inItem = paragraph = true;
            itemIndent = indent;
        } else {
            // Prose at the item's indentation or further left ends the list; without the .PP it
            // would be set as part of the last item's description.
            if (inItem) r += ".PP\n";
            inItem = false;
            r += roff(text) + "\n";
            paragraph = true;
        }
    }
    while (r.ends_with(".PP\n")) r.resize(r.size() - 4);
    return r;
}

// Writes one command's section: the usage lines between .nf and .fi, so that roff keeps their line
// breaks, and then the filled body from roffBody. Both parts read the help text from its start,
// and both rely on the first blank line to separate them.
std::string roffCommand(const std::string& title, std::string_view help) {
    // The usage lines as the help shows them, continuation lines indented.
    std::string r = ".SS \"" + title + "\"\n.nf\n";
    std::istringstream in{std::string(help)};
    // Seven characters go from every line: "Usage: " itself, or the blanks that line the others up
    // under it. A continuation indented further keeps the rest of its blanks. std::min lets a line
    // shorter than seven characters become empty where substr would throw.
    for (std::string line; std::getline(in, line) && !line.empty();)
        r += "\\fB" + roff(line.starts_with("Usage: ") ? line.substr(7) : line.substr(std::min<std::size_t>(7, line.size()))) + "\\fR\n";
    return r + ".fi\n" + roffBody(help);
}

// This text is already roff and does not pass through roff(), so its hyphens are escaped by hand.
// It ends with the COMMANDS heading because manPage puts the sections of the commands directly
// after it.
constexpr std::string_view kManHead = R"(.TH KELVARO 1 "2026" "kelvaro" "User Commands"
.SH NAME
kelvaro \- build, inspect and check Kelvaro M-Bus concentrator projects
.SH SYNOPSIS
.B kelvaro
.I COMMAND
.RI [ ARGUMENTS ]
.br
.B kelvaro \-\-version
.SH DESCRIPTION
.B kelvaro
works on a project folder of the Kelvaro M-Bus concentrator configurator without its window.
A project folder holds
.I pargen.xml
(communication settings) and
.I M_Bus.xml
(the M-Bus network); its
.I bin
folder receives the device images.
.B kelvaro COMMAND \-\-help
describes each command.
.SH COMMANDS
)";

// Starts with a subsection that still belongs to COMMANDS, so it has to follow the last command.
// The exit codes are written out here and must be kept in step with the kExit constants by hand.
constexpr std::string_view kManTail = R"(.SS "\-\-version"
Prints the version and the data folder in use.
.SH ENVIRONMENT
.TP
.B KELVARO_DATA_DIR
The data folder (MASTER, PROJECTS and the settings files) to use instead of the default.
.SH FILES
.TP
.I ~/.local/share/kelvaro
The per-user data folder of an installed configurator
.RI ( $XDG_DATA_HOME/kelvaro ).
.SH EXIT STATUS
0 success, 1 failure or errors found, 2 wrong arguments, 3 warnings found by
.BR "check \-\-strict" ;
.B kelvaro mbus
exits with 3 for a result that is not whole (addresses or search branches not read, an answer
damaged or cut short); a lost port is a failure (1);
.B kelvaro update
exits with 130 when a signal stopped it.
.SH SEE ALSO
.BR Kelvaro_Concentrator_MBus (1),
.BR Ser_48213_Update (1),
.BR kelvaro-devsim (1)
)";

// ---- The bash completion ------------------------------------------------

// What the completion offers for an argument or an option's value named so.
std::string completeArgument(const std::string& name, std::string_view fileKinds) {
    // Gives the bash action for a name, or an empty string when there is nothing to offer. The
    // tests run in order, so a name that begins with FILE is completed as a file even if it
    // contains a "|".
    if (name == "PORT") return "_kelvaro_port";
    if (name == "DIR" || name.ends_with("_FOLDER") || name == "PROJECT") return "_filedir -d";
    if (name.starts_with("FILE") || name.ends_with("_FILE"))
        return fileKinds.empty() ? "_filedir" : "_filedir '" + std::string(fileKinds) + "'";
    // Alternatives become a word list: "FW|NO" is offered as the words FW and NO.
    if (name.find('|') != std::string::npos) {
        std::string choices = name;
        std::replace(choices.begin(), choices.end(), '|', ' ');
        return "COMPREPLY=($(compgen -W \"" + choices + "\" -- \"$cur\"))";
    }
    return "";
}

// The case branch of one command (NAME, or "mbus SUB").
std::string completionBranch(const std::string& name, std::string_view help, std::string_view fileKinds) {
    const std::vector<Word> words = usageWords(help, name);
    std::string options, valued, values, positions;
    int position = 0;
    for (const Word& w : words) {
        // The blank after each name ends it, so "--project" is not taken as present merely because
        // "--projects " is in the list. An option named in several usage lines is offered once.
        if (w.option && options.find(w.text + " ") == std::string::npos) options += w.text + " ";
        if (w.option && !w.value.empty() && valued.find(w.text + " ") == std::string::npos) {
            valued += (valued.empty() ? "" : " ") + w.text;
            const std::string action = completeArgument(w.value, fileKinds);
            // The branch returns even when there is no action for the value, so that the word
            // after such an option is not completed as an option name or a positional argument.
            values += "                " + w.text + ") " + (action.empty() ? "" : action + "; ") + "return ;;\n";
        }
        if (w.option) continue;
        // Arguments with no completion get no case line but still raise position below; otherwise
        // the numbers of the later ones would not agree with what _kelvaro_position counts.
        if (const std::string action = completeArgument(w.text, fileKinds); !action.empty())
            positions += "                " + std::to_string(position) + ") " + action + " ;;\n";
        ++position;
    }
    // The name is quoted in the pattern because "mbus scan" contains a blank. Inside the branch
    // the order matters: an option's value is handled first, then a word that starts with a
    // hyphen, and the positional arguments come last.
    std::string r = "        \"" + name + "\")\n";
    if (!values.empty()) r += "            case $prev in\n" + values + "            esac\n";
    r += "            if [[ $cur == -* ]]; then\n"
         "                COMPREPLY=($(compgen -W \"" + options + "--help\" -- \"$cur\"))\n"
         "                return\n"
         "            fi\n";
    // The script counts at completion time, starting at $first and passing over the options in
    // valued together with their values.
    if (!positions.empty())
        r += "            case $(_kelvaro_position $first \"" + valued + "\") in\n" + positions + "            esac\n";
    return r + "            ;;\n";
}

// Every name is followed by a blank, the last one too, so callers can append "--help" directly.
std::string names(std::span<const Command> table) {
    std::string r;
    for (const Command& c : table) r += std::string(c.name) + " ";
    return r;
}

// Opens the function _kelvaro and leaves it open; bashCompletion adds the body and the closing
// brace. In _kelvaro_position an option that takes a value skips one word more: for "kelvaro dump
// --project P" and a new word, $1 is 2, the loop passes over words 2 and 3, and the result is 0,
// the first positional argument.
constexpr std::string_view kCompletionHead = R"(# bash completion for kelvaro, made by 'kelvaro --completion' from its command table

# How many arguments (not options, not their values) stand between word $1
# and the word being completed; $2 lists the options that take a value.
_kelvaro_position() {
    local i n=0
    for ((i = $1; i < cword; i++)); do
        if [[ " $2 " == *" ${words[i]} "* ]]; then
            ((i++))
        elif [[ ${words[i]} != -* ]]; then
            ((n++))
        fi
    done
    echo "$n"
}

_kelvaro_port() {
    COMPREPLY=($(compgen -f -- "${cur:-/dev/tty}"))
}

_kelvaro() {
    local cur prev words cword
    _init_completion || return
)";

}  // namespace

std::string manPage() {
    std::string page(kManHead);
    for (const Command& c : commands()) {
        // Each command's section is followed by those of its subcommands, titled with both names.
        // A subcommand whose help text equals its parent's is left out, since the same text has
        // just been written.
        page += roffCommand(std::string(c.name), c.help);
        if (!c.subcommands) continue;
        for (const Command& sub : c.subcommands())
            if (sub.help != c.help) page += roffCommand(std::string(c.name) + " " + std::string(sub.name), sub.help);
    }
    return page + std::string(kManTail);
}

// The script has two case statements. The first, gathered in head, completes a subcommand's name
// and sets command and first; the second, gathered in branches, selects on the full command name.
// Both are filled in one pass over the table and joined at the end, so that head runs before the
// branches that use its variables.
std::string bashCompletion() {
    std::string head = "    if [[ $cword -eq 1 ]]; then\n"
                       "        COMPREPLY=($(compgen -W \"" + names(commands()) + "--help --version\" -- \"$cur\"))\n"
                       "        return\n"
                       "    fi\n"
                       "    local command=${words[1]} first=2\n"
                       "    case $command in\n";
    std::string branches;
    for (const Command& c : commands()) {
        if (!c.subcommands) {
            branches += completionBranch(std::string(c.name), c.help, c.fileKinds);
            continue;
        }
        // Word 2 is completed from the subcommand names. Once the cursor is past it, command
        // becomes, for example, "mbus scan", which is the pattern completionBranch writes, and the
        // arguments begin at word 3 instead of 2.
        head += "        " + std::string(c.name) + ")\n"
                "            if [[ $cword -eq 2 ]]; then\n"
                "                COMPREPLY=($(compgen -W \"" + names(c.subcommands()) + "--help\" -- \"$cur\"))\n"
                "                return\n"
                "            fi\n"
                "            command=\"" + std::string(c.name) + " ${words[2]}\" first=3 ;;\n";
        for (const Command& sub : c.subcommands())
            branches += completionBranch(std::string(c.name) + " " + std::string(sub.name), sub.help, sub.fileKinds);
    }
    head += "    esac\n    case $command in\n";
    return std::string(kCompletionHead) + head + branches + "    esac\n} &&\ncomplete -F _kelvaro kelvaro\n";
}

}  // namespace kelvaro::cli
