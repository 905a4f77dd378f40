// LoadFile throughput on a few documents, with pugixml loading the same
// bytes in the same run for comparison. Both read the file from disk, detect
// the encoding and build their structures; throughputs are in MB/s of file
// bytes, and the closing table gives their ratio per document and whether
// LoadFile is at least as fast, the goal. Each benchmark runs in several
// repetitions, interleaved at random with the others', and the table takes
// the median of each: on a loaded machine a burst of load then falls on both
// loaders alike and moves the medians little.
//
//   build/bench/bench/xml_load_bench [--benchmark_repetitions=9]
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <string>
#include <vector>

#include "platform/Unicode.h"
#include "xml/XmlDocument.h"

namespace fs = std::filesystem;

namespace {

struct Document {
    std::string name;
    fs::path path;
    std::uintmax_t bytes = 0;
};

fs::path WorkDir() {
    fs::path dir = fs::temp_directory_path() / "qx-xml-bench";
    fs::create_directories(dir);
    return dir;
}

fs::path Write(const std::string& name, const std::string& text) {
    fs::path path = WorkDir() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A language file of the driver's shape: sections of keyed texts.
std::string LanguageFile() {
    std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Lang>\r\n"
                       "  <Tavlo>3</Tavlo>\r\n  <Language>English</Language>\r\n";
    for (int section = 0; section < 12; ++section) {
        text += "  <Section" + std::to_string(section) + ">\r\n";
        for (int key = 0; key < 25; ++key) {
            text += "    <Key" + std::to_string(key) + ">Text number " + std::to_string(key) +
                    " of the section &amp; a little more to read</Key" + std::to_string(key) + ">\r\n";
        }
        text += "  </Section" + std::to_string(section) + ">\r\n";
    }
    return text + "</Lang>\r\n";
}

// A device catalogue of 10,000 boards.
std::string Catalogue() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Device>\n";
    char line[160];
    for (int i = 0; i < 10000; ++i) {
        std::snprintf(line, sizeof line,
                      "  <Item vid=\"0x%04X\" pid=\"0x%04X\" type=\"%d\" isWireless=\"%d\" name=\"Board %d\"/>\n",
                      0x1000 + i % 7, i, i % 2, i % 3 == 0, i);
        text += line;
    }
    return text + "</Device>\n";
}

std::vector<Document>& Documents() {
    static std::vector<Document> documents = [] {
        std::vector<Document> list{{"language", Write("en_US.xml", LanguageFile())},
                                   {"catalogue", Write("HidDevice.xml", Catalogue())}};
        // A large real document from a Debian package (shared-mime-info).
        const fs::path mime = "/usr/share/mime/packages/freedesktop.org.xml";
        if (fs::exists(mime)) list.push_back({"freedesktop-mime", mime});
        for (Document& doc : list) doc.bytes = fs::file_size(doc.path);
        return list;
    }();
    return documents;
}

void LoadWithQx(benchmark::State& state, const Document& doc) {
    const std::u16string path = qx::unicode::Utf8ToUtf16(doc.path.string());
    for (auto _ : state) {
        qx::xml::CXmlDocument xml;
        benchmark::DoNotOptimize(xml.LoadFile(path));
        benchmark::DoNotOptimize(xml.RecordsUsed());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.bytes));
}

void LoadWithPugixml(benchmark::State& state, const Document& doc) {
    for (auto _ : state) {
        pugi::xml_document xml;
        benchmark::DoNotOptimize(xml.load_file(doc.path.c_str()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.bytes));
}

// Console output as usual, plus a closing table of MB/s and ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            if (it == run.counters.end()) continue;
            // The median of the repetitions where there are repetitions.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || run.run_type == Run::RT_Iteration) {
                double& rate = m_rates[run.run_name.function_name];
                if (median || !m_medians.count(run.run_name.function_name)) rate = it->second.value / 1e6;
                if (median) m_medians.insert(run.run_name.function_name);
            }
        }
    }
    // The goal: LoadFile at least as fast as pugixml on every document.
    void PrintRatios() const {
        std::printf("\n%-18s %12s %12s %8s  %s\n", "document", "LoadFile MB/s", "pugixml MB/s", "ratio",
                    "goal (ratio >= 1.00)");
        bool allMet = true;
        for (const Document& doc : Documents()) {
            const double qx = Rate("LoadFile/" + doc.name);
            const double pugi = Rate("pugixml/" + doc.name);
            const double ratio = pugi > 0 ? qx / pugi : 0.0;
            const bool met = ratio >= 1.0;
            allMet = allMet && met;
            std::printf("%-18s %12.1f %12.1f %8.3f  %s\n", doc.name.c_str(), qx, pugi, ratio, met ? "met" : "NOT met");
        }
        std::printf("XML loading goal: %s\n", allMet ? "met" : "NOT met");
        if (std::FILE* load = std::fopen("/proc/loadavg", "r")) {
            char line[128] = {};
            if (std::fgets(line, sizeof line, load)) std::printf("machine load (1, 5, 15 min): %s", line);
            std::fclose(load);
        }
    }

private:
    double Rate(const std::string& name) const {
        const auto it = m_rates.find(name);
        return it == m_rates.end() ? 0 : it->second;
    }
    std::map<std::string, double> m_rates;
    std::set<std::string> m_medians;
};

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // glibc raises its mmap threshold when a large mapped block is freed, so
    // a loader that runs after another's large blocks were freed allocates
    // from memory already mapped, while one that runs first maps and faults
    // in fresh pages on every load: which one wins would depend on the order
    // of the benchmarks. Fixed thresholds give both the same heap, in which
    // documents of a few megabytes are never mapped afresh.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    for (const Document& doc : Documents()) {
        benchmark::RegisterBenchmark(("LoadFile/" + doc.name).c_str(), LoadWithQx, doc)->DisplayAggregatesOnly();
        benchmark::RegisterBenchmark(("pugixml/" + doc.name).c_str(), LoadWithPugixml, doc)->DisplayAggregatesOnly();
    }
    // Repetitions interleaved at random unless the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    const auto given = [&](const char* flag) {
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
        return false;
    };
    char repetitions[] = "--benchmark_repetitions=9";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    if (!given("--benchmark_repetitions")) args.push_back(repetitions);
    if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
