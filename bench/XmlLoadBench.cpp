// LoadFile throughput on a few documents, with pugixml loading the same
// bytes in the same run for comparison. Both read the file from disk, detect
// the encoding and build their structures; throughputs are in MB/s of file
// bytes, and the closing table gives their ratio per document and whether
// LoadFile is at least as fast, the goal.
//
//   build/bench/bench/xml_load_bench [--benchmark_min_time=2]
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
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
            if (it != run.counters.end()) m_rates[run.benchmark_name()] = it->second.value / 1e6;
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
    }

private:
    double Rate(const std::string& prefix) const {
        for (const auto& [name, rate] : m_rates)
            if (name.rfind(prefix, 0) == 0) return rate;
        return 0;
    }
    std::map<std::string, double> m_rates;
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
        benchmark::RegisterBenchmark(("LoadFile/" + doc.name).c_str(), LoadWithQx, doc);
        benchmark::RegisterBenchmark(("pugixml/" + doc.name).c_str(), LoadWithPugixml, doc);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
