// Sound Blaster detection of the real LOADER.EXE under pcemu: detect_sound_card
// and probe_sound_card called with the card's fault knobs, checked on their
// results, on sb_base_port, on the port log and on the card's own state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <regex>
#include <sys/wait.h>

#include "loader_files.h"
#include "pcemu.h"
#include "sound_blaster.h"

using namespace pcemu;

namespace {

// Each attempt after the reset is one dsp_read of up to 512 status polls: a
// DSP whose AAh waits from poll (n - 1) x 512 + 100 answers in attempt n.
uint32_t polls_for_attempt(uint32_t n) { return (n - 1) * 512 + 100; }

SoundBlasterConfig card_at(uint16_t base)
{
    SoundBlasterConfig sb;
    sb.base = base;
    return sb;
}

SoundBlasterConfig no_card() { return {}; }

struct Probe {
    std::unique_ptr<Pc> pc;
    size_t first_access = 0;  // port log entries before the call

    explicit Probe(const SoundBlasterConfig& sb)
    {
        Config config;
        config.log_ports = true;
        config.sound_blaster = sb;
        pc = std::make_unique<Pc>(config);
        pc->load(loader_files::exe_path());
        EXPECT_EQ(pc->run_to("show_main"), Stop::breakpoint) << pc->error();
        first_access = pc->port_log().size();
    }

    uint16_t call(const std::string& routine) { return uint16_t(pc->call(routine)); }

    // The call's accesses to the Sound Blaster's port range.
    std::vector<PortAccess> card_accesses() const
    {
        std::vector<PortAccess> accesses;
        const auto& log = pc->port_log();
        for (size_t i = first_access; i < log.size(); ++i)
            if (log[i].port >= 0x210 && log[i].port < 0x270)
                accesses.push_back(log[i]);
        return accesses;
    }

    // Base ports in the order the call first touched them.
    std::vector<uint16_t> bases_probed() const
    {
        std::vector<uint16_t> bases;
        for (const PortAccess& a : card_accesses())
            if (bases.empty() || bases.back() != (a.port & 0xFFF0))
                bases.push_back(a.port & 0xFFF0);
        return bases;
    }

    std::map<uint16_t, unsigned> accesses_by_base() const
    {
        std::map<uint16_t, unsigned> count;
        for (const PortAccess& a : card_accesses())
            ++count[a.port & 0xFFF0];
        return count;
    }

    const Opl2* opl() const { return pc->opl(); }
    const SbDsp* dsp() const { return pc->sb_dsp(); }
};

// What a base port with nothing behind it costs, the bus reading FFh: the
// reset pulse (2 writes); 32 attempts that each see "data waiting" at once
// and read a byte other than AAh (64 reads); the first three FM writes (6);
// the 64 status reads of the first wait, FFh never matching 00h.
constexpr unsigned EMPTY_PORT_ACCESSES = 2 + 32 * 2 + 6 + 64;

const std::vector<uint16_t> scan_order = {0x220, 0x230, 0x240, 0x250, 0x260, 0x210};

struct ScanCase {
    const char* name;
    SoundBlasterConfig sb;
    uint16_t result, base;
    size_t ports_probed;  // leading entries of scan_order
};

std::vector<ScanCase> scan_cases()
{
    SoundBlasterConfig dsp_only = card_at(0x250), fm_only = card_at(0x230);
    dsp_only.fm = false;
    fm_only.dsp = false;
    return {
        {"no card: every port, 210h last and left", no_card(), 0, 0x210, 6},
        {"card at 240h: the scan stops there", card_at(0x240), 6, 0x240, 3},
        {"card at 210h: found after the other five", card_at(0x210), 6, 0x210, 6},
        {"DSP only at 250h counts as found", dsp_only, 4, 0x250, 4},
        {"FM chip only at 230h counts as found", fm_only, 2, 0x230, 2},
    };
}

TEST(SoundCardScan, TriesThePortsInOrderAndStopsAtTheFirstAnswer)
{
    for (const ScanCase& c : scan_cases()) {
        SCOPED_TRACE(c.name);
        Probe probe(c.sb);
        EXPECT_EQ(probe.call("detect_sound_card"), c.result);
        EXPECT_EQ(probe.pc->read("sb_base_port"), c.base);
        const std::vector<uint16_t> expected(scan_order.begin(), scan_order.begin() + c.ports_probed);
        EXPECT_EQ(probe.bases_probed(), expected);
        // Every port before the one found is probed to the end of its probe.
        const auto count = probe.accesses_by_base();
        for (size_t i = 0; i < c.ports_probed; ++i)
            if (scan_order[i] != c.sb.base.value_or(0))
                EXPECT_EQ(count.at(scan_order[i]), EMPTY_PORT_ACCESSES) << std::hex << scan_order[i];
    }
}

struct ProbeCase {
    const char* name;
    SoundBlasterConfig sb;
    uint16_t result;
};

std::vector<ProbeCase> probe_cases()
{
    std::vector<ProbeCase> cases;
    auto add = [&](const char* name, uint16_t result, auto knob) {
        SoundBlasterConfig sb = card_at(0x220);
        knob(sb);
        cases.push_back({name, sb, result});
    };
    add("DSP and FM chip", 6, [](SoundBlasterConfig&) {});
    add("DSP only", 4, [](SoundBlasterConfig& sb) { sb.fm = false; });
    add("FM chip only", 2, [](SoundBlasterConfig& sb) { sb.dsp = false; });
    add("identification answered 38h", 2, [](SoundBlasterConfig& sb) { sb.dsp_config.id_answer = 0x38; });
    add("identification echoed", 2, [](SoundBlasterConfig& sb) { sb.dsp_config.id_answer = 0xC6; });
    add("AAh on attempt 32", 6, [](SoundBlasterConfig& sb) { sb.dsp_config.ready_polls = polls_for_attempt(32); });
    add("AAh on attempt 33", 2, [](SoundBlasterConfig& sb) { sb.dsp_config.ready_polls = polls_for_attempt(33); });
    add("status 1Fh matches 00h and DFh matches C0h", 6,
        [](SoundBlasterConfig& sb) { sb.fm_config.status_low_bits = 0x1F; });
    add("status stuck at E0h never matches", 4, [](SoundBlasterConfig& sb) { sb.fm_config.stuck_status = 0xE0; });
    add("status stuck at 00h fails the timer", 4, [](SoundBlasterConfig& sb) { sb.fm_config.stuck_status = 0x00; });
    return cases;
}

TEST(SoundCardProbe, ResultIsFourForTheDspPlusTwoForTheFmChip)
{
    for (const ProbeCase& c : probe_cases()) {
        SCOPED_TRACE(c.name);
        Probe probe(c.sb);
        EXPECT_EQ(probe.call("probe_sound_card"), c.result);
        EXPECT_EQ(probe.pc->read("sb_base_port"), 0x220);
        if (const SbDsp* dsp = probe.dsp()) {
            EXPECT_EQ(dsp->state().resets, 1u);
            // The FM test runs whatever the DSP answered.
            EXPECT_FALSE(probe.opl() && probe.opl()->log().empty());
        }
    }
}

TEST(SoundCardProbe, IdentificationSendsE0hC6hAfterTheReset)
{
    Probe probe(card_at(0x220));
    probe.call("probe_sound_card");
    EXPECT_EQ(probe.dsp()->state().received, (std::vector<uint8_t>{0xE0, 0xC6}));
    EXPECT_EQ(probe.dsp()->state().sent, (std::vector<uint8_t>{0xAA, 0x39}));
}

std::vector<std::pair<uint8_t, uint8_t>> writes(const Opl2& opl)
{
    std::vector<std::pair<uint8_t, uint8_t>> pairs;
    for (const OplWrite& w : opl.log())
        pairs.emplace_back(w.reg, w.value);
    return pairs;
}

TEST(SoundCardProbe, FmTestMasksAndClearsTheTimersOnlyWhenItPasses)
{
    using Writes = std::vector<std::pair<uint8_t, uint8_t>>;
    const Writes start = {{0x01, 0x00}, {0x04, 0x60}, {0x04, 0x80}, {0x02, 0xFF}, {0x04, 0x21}};

    Probe passed(card_at(0x220));
    passed.call("probe_sound_card");
    Writes full = start;
    full.insert(full.end(), {{0x04, 0x60}, {0x04, 0x80}});
    EXPECT_EQ(writes(*passed.opl()), full);
    EXPECT_FALSE(passed.opl()->timer(1).started);
    EXPECT_EQ(passed.opl()->flags(), 0);

    // A time-out in the second wait returns at once: timer 1 keeps running.
    SoundBlasterConfig stuck = card_at(0x220);
    stuck.fm_config.stuck_status = 0x00;
    Probe timed_out(stuck);
    timed_out.call("probe_sound_card");
    EXPECT_EQ(writes(*timed_out.opl()), start);
    EXPECT_TRUE(timed_out.opl()->timer(1).started);
    EXPECT_EQ(timed_out.opl()->registers()[0x04], 0x21);
}

TEST(SoundCardProbe, FmWaitsReadTheStatusUntilBitsSevenToFiveMatch)
{
    // Status 1Fh (flags clear) and DFh (IRQ and timer 1) each match at the
    // first read; a status that never matches costs 64 reads, and bit 5
    // alone is enough to miss 00h.
    const struct {
        SoundBlasterConfig sb;
        unsigned status_reads;
    } cases[] = {
        {[] { auto sb = card_at(0x220); sb.fm_config.status_low_bits = 0x1F; return sb; }(), 2},
        {[] { auto sb = card_at(0x220); sb.fm_config.stuck_status = 0x20; return sb; }(), 64},
        {[] { auto sb = card_at(0x220); sb.fm_config.stuck_status = 0x00; return sb; }(), 1 + 64},
    };
    for (const auto& c : cases) {
        Probe probe(c.sb);
        probe.call("probe_sound_card");
        unsigned reads = 0;
        for (const PortAccess& a : probe.card_accesses())
            reads += a.port == 0x228 && !a.write;
        EXPECT_EQ(reads, c.status_reads);
    }
}

TEST(SoundCardProbe, SilentPortCostsABoundedNumberOfAccesses)
{
    // An empty port reads FFh: every status says "data waiting" and every
    // byte is not AAh. A DSP that never finishes its reset keeps bit 7
    // clear: 32 attempts of 512 polls, and base+0Ah is never read.
    SoundBlasterConfig mute_dsp = card_at(0x220);
    mute_dsp.fm = false;
    mute_dsp.dsp_config.ready_polls = std::numeric_limits<uint32_t>::max();
    const struct {
        const char* name;
        SoundBlasterConfig sb;
        unsigned total, status_polls, data_reads;
    } cases[] = {
        {"nothing at the port", no_card(), EMPTY_PORT_ACCESSES, 32, 32},
        {"a DSP that never answers its reset", mute_dsp, 2 + 32 * 512 + 6 + 64, 32 * 512, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Probe probe(c.sb);
        EXPECT_EQ(probe.call("probe_sound_card"), 0);
        const std::vector<PortAccess> accesses = probe.card_accesses();
        unsigned polls = 0, data = 0;
        for (const PortAccess& a : accesses) {
            polls += a.port == 0x22E;
            data += a.port == 0x22A;
        }
        EXPECT_EQ(accesses.size(), c.total);
        EXPECT_EQ(polls, c.status_polls);
        EXPECT_EQ(data, c.data_reads);
    }
}

// pcemu's command line over a whole show: the OPL log holds the detection's
// writes first, one line each, as many as the summary counts, and the WAV
// lasts as long as the run.
struct CliRun {
    int status;
    std::string json;
    std::vector<std::string> log_lines;
    size_t wav_bytes;
};

CliRun run_pcemu(const std::string& sb)
{
    const std::string dir = LOADER_TESTS_DIR, log = dir + "/sb_cli.log", wav = dir + "/sb_cli.wav",
                      out = dir + "/sb_cli.json";
    std::remove(log.c_str());
    std::remove(wav.c_str());
    const std::string command = LOADER_BUILD_DIR "/pcemu --sb " + sb + " --type-ahead esc --json --opl-log " +
                                log + " --wav " + wav + " " + loader_files::exe_path() + " >" + out;
    CliRun run{WEXITSTATUS(std::system(command.c_str())), {}, {}, loader_files::read_file(wav).size()};
    std::ifstream json(out), lines(log);
    std::getline(json, run.json);
    for (std::string line; std::getline(lines, line);)
        run.log_lines.push_back(line);
    return run;
}

double json_number(const std::string& json, const std::string& key)
{
    std::smatch m;
    EXPECT_TRUE(std::regex_search(json, m, std::regex("\"" + key + "\": ([0-9.]+)"))) << key;
    return m.empty() ? -1 : std::stod(m[1]);
}

TEST(PcemuCommandLine, OplLogAndWavOfAShow)
{
    const CliRun run = run_pcemu("240");
    ASSERT_EQ(run.status, 0) << run.json;
    const std::vector<std::string> detection = {"01 00", "04 60", "04 80", "02 FF", "04 21", "04 60", "04 80"};
    ASSERT_GE(run.log_lines.size(), detection.size());
    EXPECT_EQ(json_number(run.json, "opl_writes"), run.log_lines.size());
    const std::regex line("([0-9]+\\.[0-9]{6}) ([0-9A-F]{2} [0-9A-F]{2})");
    double previous = 0;
    for (size_t i = 0; i < run.log_lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(run.log_lines[i], m, line)) << run.log_lines[i];
        EXPECT_GE(std::stod(m[1]), previous) << run.log_lines[i];
        previous = std::stod(m[1]);
        if (i < detection.size())
            EXPECT_EQ(m[2], detection[i]);
    }
    const double samples = json_number(run.json, "emulated_seconds") * 44100;
    EXPECT_NEAR(double(run.wav_bytes), 44 + 2 * samples, 2 * 2);

    const CliRun silent = run_pcemu("none");
    EXPECT_EQ(silent.status, 0) << silent.json;
    EXPECT_EQ(json_number(silent.json, "opl_writes"), 0);
    EXPECT_TRUE(silent.log_lines.empty());

    EXPECT_EQ(run_pcemu("22x").status, 2) << "not a port";
}

}  // namespace
