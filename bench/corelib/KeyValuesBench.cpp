// Key-value text parsing of a generated 10 MiB layout-like file (nested blocks, ints, floats,
// strings, uint64 values) beside RapidJSON and nlohmann-json parsing the same tree written as
// JSON. Each benchmark first checks that its parser gives the generated tree (blocks and values
// of each type counted), and reports the peak memory of one parse, measured in a fresh process
// (this binary started again with --peak=<parser>): the high-water mark is reset just before the
// parse (building the text has its own peak), and its growth over the resident set then is the
// parse's peak.
#include "corelib/keyvalues.h"
#include "testsupport/FreshProcess.h"

#include <benchmark/benchmark.h>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>
#include <rapidjson/document.h>
#include <string>
#include <unistd.h>

namespace {
// A lower bound of 10485760 bytes: the size is tested between top-level controls, so the key-value
// text ends somewhat above it.
constexpr size_t kTargetBytes = 10u << 20;

// The same tree as key-value text (tabs and quotes, as the writer lays it out) and as JSON.
struct Counts
{
    long m_nBlocks = 0;
    long m_nInts = 0, m_nFloats = 0, m_nUint64s = 0, m_nStrings = 0;

    bool operator==(const Counts& other) const
    {
        return m_nBlocks == other.m_nBlocks && m_nInts == other.m_nInts &&
               m_nFloats == other.m_nFloats && m_nUint64s == other.m_nUint64s &&
               m_nStrings == other.m_nStrings;
    }
};

struct Texts
{
    std::string m_KeyValues;
    std::string m_Json;
    Counts m_Counts; // of the generated tree, the root block included
};

class CTreeGenerator
{
  public:
    Texts Generate()
    {
        m_Texts.m_KeyValues = "\"Resource\"\n{\n";
        // The root block is written here and not by Block, so it is counted by hand.
        m_Texts.m_Counts.m_nBlocks = 1;
        m_Texts.m_Json = "{\"Resource\":{";
        for (int i = 0; m_Texts.m_KeyValues.size() < kTargetBytes; ++i) {
            if (i > 0)
                m_Texts.m_Json += ',';
            Block("Control_" + std::to_string(i), 1);
        }
        m_Texts.m_KeyValues += "}\n";
        m_Texts.m_Json += "}}";
        return m_Texts;
    }

  private:
    void Tabs(int nDepth) { m_Texts.m_KeyValues.append(static_cast<size_t>(nDepth), '\t'); }

    // Writes one pair into both texts. kvText gets its quotes here, while jsonText goes in raw, so
    // a string has to bring its own. Nothing is escaped: keys and values must hold no quotes or
    // backslashes.
    void Value(const std::string& key, const std::string& kvText, const std::string& jsonText,
               int nDepth, bool bFirst)
    {
        Tabs(nDepth);
        m_Texts.m_KeyValues += '"' + key + "\"\t\t\"" + kvText + "\"\n";
        if (!bFirst)
            m_Texts.m_Json += ',';
        m_Texts.m_Json += '"' + key + "\":" + jsonText;
    }

    // Writes one block with its values and then, perhaps, its child blocks, keeping both texts and
    // the counts in step. A change to one format needs the same change in the other, or the check
    // in RunParse fails.
    void Block(const std::string& name, int nDepth)
    {
        static const char* const s_Keys[] = {
            "ControlName",   "fieldName", "xpos",       "ypos",       "wide",        "tall",
            "autoResize",    "pinCorner", "visible",    "enabled",    "tabPosition", "labelText",
            "textAlignment", "dulltext",  "brighttext", "font",       "alpha",       "scale",
            "image",         "fillcolor", "fileId",     "tooltiptext"};
        static const char* const s_Words[] = {
            "Label",      "Button",         "Frame",        "ImagePanel",
            "north-west", "#Publish_Title", "DefaultLarge", "resource/icon_folder",
            "Map file:",  "Browse..."};
        ++m_Texts.m_Counts.m_nBlocks;
        Tabs(nDepth);
        m_Texts.m_KeyValues += '"' + name + "\"\n";
        Tabs(nDepth);
        m_Texts.m_KeyValues += "{\n";
        m_Texts.m_Json += '"' + name + "\":{";
        // Gives 8 to 21 keys, which stays within the 22 names of s_Keys. The keys are taken in
        // order, so none repeats within a block.
        const int nKeys = 8 + static_cast<int>(m_Rng() % 14);
        bool bFirst = true;
        for (int k = 0; k < nKeys; ++k, bFirst = false) {
            const std::string key = s_Keys[k];
            char text[64];
            // Of the eight equally likely cases, three give an int, one a float, one a uint64 and
            // the remaining three a string.
            switch (m_Rng() % 8) {
                case 0:
                case 1:
                case 2:
                    // The range is -500 to 1499.
                    std::snprintf(text, sizeof(text), "%d", static_cast<int>(m_Rng() % 2000) - 500);
                    Value(key, text, text, nDepth + 1, bFirst);
                    ++m_Texts.m_Counts.m_nInts;
                    break;
                case 3:
                    // The range is 0 to 99.999. %f writes a decimal point even for a whole number,
                    // 5000 giving "5.000000", so the parsers still see a float.
                    std::snprintf(text, sizeof(text), "%f", (m_Rng() % 100000) / 1000.0);
                    Value(key, text, text, nDepth + 1, bFirst);
                    ++m_Texts.m_Counts.m_nFloats;
                    break;
                case 4: {
                    // Two 32-bit draws make one id. The JSON counters tell ids from ints by size
                    // alone, which relies on the upper half being non-zero, as it almost surely
                    // is.
                    const uint64_t nId = (uint64_t{m_Rng()} << 32) | m_Rng();
                    // The key-value text holds the id as 0x and 16 hex digits; JSON has no hex
                    // numbers, so it gets the decimal form.
                    std::snprintf(text, sizeof(text), "0x%016" PRIX64, nId);
                    Value(key, text, std::to_string(nId), nDepth + 1, bFirst);
                    ++m_Texts.m_Counts.m_nUint64s;
                    break;
                }
                default: {
                    std::string words = s_Words[m_Rng() % 10];
                    if (m_Rng() % 3 == 0)
                        words += std::string(" ") + s_Words[m_Rng() % 10];
                    Value(key, words, '"' + words + '"', nDepth + 1, bFirst);
                    ++m_Texts.m_Counts.m_nStrings;
                    break;
                }
            }
        }
        // Top-level controls have depth 1, so the nesting ends at depth 4. About one block in
        // three above that gets 1 to 3 children.
        if (nDepth < 4 && m_Rng() % 3 == 0) {
            const int nChildren = 1 + static_cast<int>(m_Rng() % 3);
            for (int c = 0; c < nChildren; ++c) {
                // No test for a first member is needed, since at least 8 values come before the
                // children.
                m_Texts.m_Json += ',';
                Block("Child_" + std::to_string(c), nDepth + 1);
            }
        }
        Tabs(nDepth);
        m_Texts.m_KeyValues += "}\n";
        m_Texts.m_Json += '}';
    }

    // The seed is fixed because the fresh process builds its own texts, and its peak is divided by
    // the size of the parent's.
    std::mt19937 m_Rng{20240917};
    Texts m_Texts;
};

// The texts are built on the first call and kept for the life of the process, so later benchmarks
// share them.
const Texts& GetTexts()
{
    static const Texts s_Texts = CTreeGenerator().Generate();
    return s_Texts;
}

// Loops over siblings and recurses into children. A node counts as a block when it has a child, so
// an empty block would be taken for a value; the generator writes none. Other value types are not
// counted, which leaves the totals short and makes the comparison fail.
void CountTree(KeyValues* pNode, Counts& counts)
{
    for (; pNode; pNode = pNode->NextSibling()) {
        if (pNode->FirstChild()) {
            ++counts.m_nBlocks;
            CountTree(pNode->FirstChild(), counts);
            continue;
        }
        switch (pNode->ValueType()) {
            case KeyValues::TYPE_INT:
                ++counts.m_nInts;
                break;
            case KeyValues::TYPE_FLOAT:
                ++counts.m_nFloats;
                break;
            case KeyValues::TYPE_UINT64:
                ++counts.m_nUint64s;
                break;
            case KeyValues::TYPE_STRING:
                ++counts.m_nStrings;
                break;
            default:
                break;
        }
    }
}

// JSON integers up to 2000 are the ints, other integers the uint64 ids, doubles the floats.
template <class VALUE> void CountRapidJson(const VALUE& value, Counts& counts)
{
    // The order of the number tests matters: RapidJSON also answers yes to IsUint64 for a small
    // non-negative int, so IsInt has to be asked first.
    if (value.IsObject()) {
        ++counts.m_nBlocks;
        for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it)
            CountRapidJson(it->value, counts);
    } else if (value.IsDouble())
        ++counts.m_nFloats;
    else if (value.IsInt())
        ++counts.m_nInts;
    else if (value.IsUint64())
        ++counts.m_nUint64s;
    else if (value.IsString())
        ++counts.m_nStrings;
}

// This library tells integers apart by sign but not by width, so the 32-bit range is tested here:
// 1499 counts as an int and 4294967296 as a uint64.
void CountNlohmann(const nlohmann::json& value, Counts& counts)
{
    if (value.is_object()) {
        ++counts.m_nBlocks;
        for (const auto& item : value.items())
            CountNlohmann(item.value(), counts);
    } else if (value.is_number_float())
        ++counts.m_nFloats;
    else if (value.is_number_integer() && value.get<int64_t>() >= INT32_MIN &&
             value.get<int64_t>() <= INT32_MAX)
        ++counts.m_nInts;
    else if (value.is_number_unsigned() || value.is_number_integer())
        ++counts.m_nUint64s;
    else if (value.is_string())
        ++counts.m_nStrings;
}

// One parse; with pCounts the parsed tree is counted before it is freed.
void ParseOnce(const std::string& parser, const Texts& texts, Counts* pCounts = nullptr)
{
    // Each tree is freed when its branch ends, so a timed iteration covers parsing and freeing. An
    // unknown parser name matches no branch and leaves the counts at zero.
    if (parser == "kv") {
        const KeyValuesOwner pTree(new KeyValues("bench"));
        pTree->LoadFromBuffer("bench.res", texts.m_KeyValues.c_str());
        benchmark::DoNotOptimize(pTree->FirstChild());
        if (pCounts)
            CountTree(pTree.Get(), *pCounts);
    } else if (parser == "rapidjson") {
        rapidjson::Document document;
        document.Parse(texts.m_Json.c_str());
        benchmark::DoNotOptimize(document.HasParseError());
        // Counting starts at the value of "Resource". The outer JSON object has no counterpart in
        // the key-value text and would add one block too many. After a parse error the counts stay
        // zero, which RunParse reports as a mismatch.
        if (pCounts && !document.HasParseError() && document.IsObject())
            CountRapidJson(document.MemberBegin()->value, *pCounts);
    } else if (parser == "nlohmann") {
        // Malformed text makes this call throw, where RapidJSON sets an error flag.
        nlohmann::json document = nlohmann::json::parse(texts.m_Json);
        benchmark::DoNotOptimize(document.size());
        if (pCounts && document.is_object() && !document.empty())
            CountNlohmann(document.begin().value(), *pCounts);
    }
}

// Reads a number from the process status, where "VmRSS:    5120 kB" gives 5120: strtol skips the
// blanks and stops at the unit. The field name has to include its colon. The result is -1 when the
// file does not open or the field is absent.
long ReadStatusKiB(const char* pszField)
{
    FILE* pFile = std::fopen("/proc/self/status", "r");
    if (!pFile)
        return -1;
    char line[256];
    long nValue = -1;
    const size_t nFieldLength = std::strlen(pszField);
    while (std::fgets(line, sizeof(line), pFile)) {
        if (std::strncmp(line, pszField, nFieldLength) == 0)
            nValue = std::strtol(line + nFieldLength, nullptr, 10);
    }
    std::fclose(pFile);
    return nValue;
}

// Child process side: one parse, then the peak growth in KiB on standard output.
int MeasurePeak(const std::string& parser)
{
    const Texts& texts = GetTexts();
    // Writing 5 resets the high-water mark to the resident set now.
    if (FILE* pClear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", pClear);
        std::fclose(pClear);
    }
    const long nBefore = ReadStatusKiB("VmRSS:");
    // No counts are passed, so the tree walk adds nothing to the peak.
    ParseOnce(parser, texts);
    const long nPeak = ReadStatusKiB("VmHWM:");
    std::printf("%ld\n", nPeak - nBefore);
    return 0;
}

// Parent side: runs this binary with --peak=<parser>; the peak growth in bytes, or -1.
double PeakBytesInFreshProcess(const char* pszParser)
{
    double flKiB = -1;
    return RunFreshProcess(std::string("--peak=") + pszParser, flKiB) ? flKiB * 1024.0 : -1;
}

// pszParser has to be a name that ParseOnce knows; the same name goes to the fresh process.
// bKeyValuesText picks the text whose size the throughput is based on.
void RunParse(benchmark::State& state, const char* pszParser, bool bKeyValuesText)
{
    const Texts& texts = GetTexts();
    // Each parser is rated by the length of its own text, so bytes per second are not directly
    // comparable between the formats; the time per parse of the same tree is.
    const size_t nBytes = bKeyValuesText ? texts.m_KeyValues.size() : texts.m_Json.size();
    Counts parsed;
    ParseOnce(pszParser, texts, &parsed);
    // Returning before the loop keeps a parser with a wrong result from showing a speed.
    if (!(parsed == texts.m_Counts)) {
        state.SkipWithError("the parsed tree differs from the generated one");
        return;
    }
    for (auto _ : state)
        ParseOnce(pszParser, texts);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(nBytes));
    // Runs after the timed loop. If the measurement fails this is -1, and the two peak counters
    // come out slightly negative while the timing stands.
    const double flPeak = PeakBytesInFreshProcess(pszParser);
    state.counters["text_MiB"] = static_cast<double>(nBytes) / (1 << 20);
    state.counters["peak_MiB"] = flPeak / (1 << 20);
    // Peak of the parse over the size of the key-value file (the same tree in both formats).
    state.counters["peak_per_kv_byte"] = flPeak / static_cast<double>(texts.m_KeyValues.size());
}

void BM_KeyValuesParse(benchmark::State& state)
{
    RunParse(state, "kv", true);
}
void BM_RapidJsonParse(benchmark::State& state)
{
    RunParse(state, "rapidjson", false);
}
void BM_NlohmannJsonParse(benchmark::State& state)
{
    RunParse(state, "nlohmann", false);
}
} // namespace

BENCHMARK(BM_KeyValuesParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannJsonParse)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Handled before the benchmark library sees the arguments, as it would report this one as
    // unrecognized. The 7 is the length of "--peak=".
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--peak=", 7) == 0)
            return MeasurePeak(argv[i] + 7);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
