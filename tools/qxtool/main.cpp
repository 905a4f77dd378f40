// qxtool: the driver's command-line companion for support staff and
// translators. Every command prints one JSON object (UTF-8) on standard
// output and exits with 0 when it ran, whatever the state of the file it
// looked at, or 2 on a usage error (`run-entry --remove` with 1 when an
// entry of this driver could not be deleted).
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "DeviceCommands.h"
#include "Diagnostics.h"
#include "HotkeyCommand.h"
#include "Json.h"
#include "ProfileCommand.h"
#include "lang/LanguageCheck.h"
#include "lang/LanguageTable.h"
#include "platform/Unicode.h"
#include "xml/TextFileReader.h"
#include "xml/XmlDocument.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "platform/win/WideText.h"
#include "win/DiagSystemWin.h"
#else
#include "posix/DiagSystemPosix.h"
#endif

namespace {

using Args = std::vector<std::u16string>;
// The exit code for any argument problem; 1 is left for run-entry's failed deletion.
constexpr int kUsageError = 2;

const char kUsage[] =
    "usage: qxtool COMMAND ARGS...\n"
    "  xml FILE [--attr NAME]...       every element of an XML file, with its text and the named attributes\n"
    "  text FILE                       a file's bytes decoded to text, and how they were decoded\n"
    "  lang FILE SECTION KEY DEFAULT   the text the driver shows for KEY of SECTION with this language file\n"
    "  lang-check FILE                 what the driver will not find in a language file\n"
    "  decode --family zn|yl --pid 0xNNNN [--firmware N] [--wireless] [--screen WxH] HEX\n"
    "                                  the pen contacts of one report (hex bytes, report id first)\n"
    "  catalogue FILE                  the boards a device catalogue (HidDevice.xml) names\n"
    "  hotkeys FILE                    a hotkey profile (.hpf): its layout and the 50 positions\n"
    "  profile FILE                    a calibration profile (.pif): whether the driver accepts it, and its run\n"
    "  diag [--folder DIR] [--profiles DIR]\n"
    "                                  what support asks first about an installed driver (DIR: the driver\n"
    "                                  folder, default this program's; the profile folder, default Documents\\QXHotkey)\n"
    "  run-entry --remove [--folder DIR] [--upgrade-code {GUID} --product {GUID}]\n"
    "                                  deletes the current user's Run entry when it starts this driver (and\n"
    "                                  no other product of the upgrade code is installed: the installer's use)\n";

// Problem and usage text go to stderr, so stdout carries only JSON; callers return this value
// directly as the exit code.
int Usage(const char* problem) {
    std::fprintf(stderr, "qxtool: %s\n%s", problem, kUsage);
    return kUsageError;
}

// Adds the line end that these JSON builders leave off. diag writes its report raw instead,
// because the report already ends in one.
void Print(const std::string& json) {
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// qxtool xml FILE [--attr NAME]...
int CommandXml(const Args& args) {
    if (args.empty()) return Usage("xml: missing FILE");
    std::u16string path;
    std::vector<std::u16string> attrs;
    // The file and the --attr options may come in any order. The first non-empty plain word is the
    // path; a second plain word, or an empty one, is a usage error.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == u"--attr") {
            if (i + 1 >= args.size()) return Usage("xml: --attr needs a NAME");
            attrs.push_back(args[++i]);
        } else if (path.empty() && !args[i].empty()) {
            path = args[i];
        } else {
            return Usage("xml: unexpected argument");
        }
    }
    if (path.empty()) return Usage("xml: missing FILE");

    qx::xml::CXmlDocument doc;
    std::u16string result;
    std::uint32_t flags = 0;
    // Loading may fail; the result text and whatever the walk below finds are printed either way.
    const bool loaded = doc.LoadFile(path, &result, &flags);

    std::string out = "{\"loaded\": ";
    out += loaded ? "true" : "false";
    out += ", \"result\": ";
    qx::tool::AppendJsonString(out, result);
    out += ", \"elements\": [";
    // Depth-first over the index by navigation alone, without recursion, so
    // that deep nesting cannot exhaust the stack.
    bool first = true;
    int depth = 0;
    for (;;) {
        // Each pass prints the next element found at the current level and steps into it when it
        // can. When a level has no more elements, the walk climbs out one level. For example,
        // <a><b/></a> prints a at depth 0 and then b at depth 1.
        if (doc.FindElement()) {
            out += first ? "\n  " : ",\n  ";
            first = false;
            out += "{\"depth\": " + std::to_string(depth) + ", \"name\": ";
            qx::tool::AppendJsonString(out, doc.GetTagName());
            out += ", \"text\": ";
            qx::tool::AppendJsonString(out, doc.GetData());
            if (!attrs.empty()) {
                out += ", \"attrs\": {";
                for (std::size_t i = 0; i < attrs.size(); ++i) {
                    if (i) out += ", ";
                    qx::tool::AppendJsonString(out, attrs[i]);
                    out += ": ";
                    qx::tool::AppendJsonString(out, doc.GetAttribute(attrs[i]));
                }
                out += "}";
            }
            out += "}";
            if (doc.EnterElement()) ++depth;
        } else if (depth > 0 && doc.LeaveElement()) {
            --depth;
        } else {
            break;
        }
    }
    // An empty list stays "[]" on one line; otherwise the closing bracket goes on its own line
    // after the last element.
    out += first ? "]}" : "\n]}";
    Print(out);
    return 0;
}

// qxtool text FILE
int CommandText(const Args& args) {
    if (args.size() != 1 || args[0].empty()) return Usage("text: expects exactly one FILE");
    std::u16string text;
    std::u16string result;
    std::uint32_t flags = 0;
    // The text and result are printed even when ok is false.
    const bool ok = qx::xml::CTextFileReader::LoadText(args[0], text, result, flags);

    std::string out = "{\"ok\": ";
    out += ok ? "true" : "false";
    out += ", \"result\": ";
    qx::tool::AppendJsonString(out, result);
    out += ", \"text\": ";
    qx::tool::AppendJsonString(out, text);
    out += "}";
    Print(out);
    return 0;
}

// qxtool lang FILE SECTION KEY DEFAULT
int CommandLang(const Args& args) {
    // Arguments follow the usage order FILE SECTION KEY DEFAULT, but GetLanguageStringFrom takes
    // file, key, default, section. Only FILE must be non-empty; empty section, key or default
    // values are passed on.
    if (args.size() != 4 || args[0].empty()) return Usage("lang: expects FILE SECTION KEY DEFAULT");
    std::string out = "{\"text\": ";
    qx::tool::AppendJsonString(out, qx::lang::GetLanguageStringFrom(args[0], args[2], args[3], args[1]));
    out += "}";
    Print(out);
    return 0;
}

// qxtool lang-check FILE
int CommandLangCheck(const Args& args) {
    if (args.size() != 1 || args[0].empty()) return Usage("lang-check: expects exactly one FILE");
    const qx::lang::LanguageCheckResult result = qx::lang::CheckLanguageFile(args[0]);
    std::string out = "{\"ok\": ";
    out += result.bOk ? "true" : "false";
    out += ", \"problems\": [";
    for (std::size_t i = 0; i < result.problems.size(); ++i) {
        // Each problem goes on its own line, the first after a line break that follows the
        // bracket.
        out += i ? ",\n  " : "\n  ";
        qx::tool::AppendJsonString(out, result.problems[i]);
    }
    out += result.problems.empty() ? "]}" : "\n]}";
    Print(out);
    return 0;
}

#ifdef _WIN32
using DiagSystem = qx::tool::DiagSystemWin;
#else
using DiagSystem = qx::tool::DiagSystemPosix;
#endif

// Reads `--NAME VALUE` options; false (with `problem` set) on anything else.
bool ReadOptions(const Args& args, std::initializer_list<std::pair<const char16_t*, std::u16string*>> options,
                 const char* command, std::string& problem) {
    // Every argument must be one of the listed names followed by a value; for example, `--folder
    // C:\QX` sets the folder and uses two arguments. A repeated option overwrites its earlier
    // value.
    for (std::size_t i = 0; i < args.size(); ++i) {
        bool known = false;
        for (const auto& [name, value] : options) {
            if (args[i] != name) continue;
            // A name at the end, or one followed by an empty value, is a usage error; for example,
            // `diag --folder` alone.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                problem = std::string(command) + ": " + qx::unicode::Utf16ToUtf8(name) + " needs a value";
                return false;
            }
            *value = args[++i];
            known = true;
        }
        if (!known) {
            problem = std::string(command) + ": unexpected argument";
            return false;
        }
    }
    return true;
}

// qxtool diag [--folder DIR] [--profiles DIR]
int CommandDiag(const Args& args) {
    // Empty means not given: DiagnosticsReport then uses the tool's own folder and the Documents
    // default.
    std::u16string folder;
    std::u16string profiles;
    std::string problem;
    if (!ReadOptions(args, {{u"--folder", &folder}, {u"--profiles", &profiles}}, "diag", problem))
        return Usage(problem.c_str());
    // The system type is chosen at compile time; the POSIX one has no registry or HID listing.
    DiagSystem system;
    const std::string report = qx::tool::DiagnosticsReport(system, folder, profiles);
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    return 0;
}

// qxtool run-entry --remove [--folder DIR] [--upgrade-code {GUID} --product {GUID}]
int CommandRunEntry(const Args& args) {
    // --remove must be the first argument; only the arguments after it are parsed as options.
    if (args.empty() || args[0] != u"--remove") return Usage("run-entry: expects --remove");
    std::u16string folder;
    std::u16string upgradeCode;
    std::u16string product;
    std::string problem;
    // --upgrade-code and --product are not checked as a pair here, so either one may be given
    // alone.
    if (!ReadOptions(Args(args.begin() + 1, args.end()),
                     {{u"--folder", &folder}, {u"--upgrade-code", &upgradeCode}, {u"--product", &product}},
                     "run-entry", problem))
        return Usage(problem.c_str());
    DiagSystem system;
    bool removed = false;
    const std::string result = qx::tool::RemoveRunEntry(system, folder, upgradeCode, product, removed);
    std::fwrite(result.data(), 1, result.size(), stdout);
    std::fflush(stdout);
    // Exit 1 only when RemoveRunEntry reports that an entry of this driver could not be deleted.
    return removed ? 0 : 1;
}

// A device command, its usage problem turned into the usage message.
int RunDeviceCommand(int (*command)(const Args&, std::string&), const Args& args) {
    std::string problem;
    const int rc = command(args, problem);
    return problem.empty() ? rc : Usage(problem.c_str());
}

// Dispatches on the first argument and passes the rest on; command names match exactly and are
// case-sensitive.
int Run(const Args& argv) {
    if (argv.empty()) return Usage("missing COMMAND");
    const Args rest(argv.begin() + 1, argv.end());
    if (argv[0] == u"xml") return CommandXml(rest);
    if (argv[0] == u"text") return CommandText(rest);
    if (argv[0] == u"lang") return CommandLang(rest);
    if (argv[0] == u"lang-check") return CommandLangCheck(rest);
    if (argv[0] == u"decode") return RunDeviceCommand(qx::tool::CommandDecode, rest);
    if (argv[0] == u"catalogue") return RunDeviceCommand(qx::tool::CommandCatalogue, rest);
    if (argv[0] == u"profile") {
        std::string problem;
        const int rc = qx::tool::CommandProfile(rest, problem);
        return problem.empty() ? rc : Usage(problem.c_str());
    }
    if (argv[0] == u"hotkeys") {
        std::string problem;
        const int rc = qx::tool::CommandHotkeys(rest, problem);
        return problem.empty() ? rc : Usage(problem.c_str());
    }
    if (argv[0] == u"diag") return CommandDiag(rest);
    if (argv[0] == u"run-entry") return CommandRunEntry(rest);
    // Help goes to stdout with exit 0, unlike the usage text printed for errors.
    if (argv[0] == u"--help" || argv[0] == u"-h" || argv[0] == u"help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return Usage("unknown COMMAND");
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    // Binary mode stops the C runtime from turning "\n" into "\r\n", so the JSON bytes reach
    // stdout unchanged.
    _setmode(_fileno(stdout), _O_BINARY);
    Args args;
    // Starts at 1 to skip the program name.
    for (int i = 1; i < argc; ++i) args.emplace_back(qx::platform::win::AsU16(argv[i]));
    return Run(args);
}
#else
int main(int argc, char** argv) {
    Args args;
    // Arguments are taken as UTF-8 and converted to the same UTF-16 form the Windows entry point
    // builds.
    for (int i = 1; i < argc; ++i) args.push_back(qx::unicode::Utf8ToUtf16(argv[i]));
    return Run(args);
}
#endif
