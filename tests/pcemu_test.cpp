// pcemu's own behaviour, shown by small DOS programs built for it
// (tests/dos/*.S) and by driving routines of LOADER.EXE one at a time.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include <unicorn/unicorn.h>

#include "loader_files.h"
#include "pcemu.h"

namespace {

std::string com(const std::string& name) { return LOADER_TESTS_DIR "/" + name + ".COM"; }

struct DosRun {
    explicit DosRun(const std::string& program, pcemu::Config config = {}) : pc(config)
    {
        pc.load(com(program));
        pc.run();
    }
    pcemu::Pc pc;
};

// Timer and keyboard requests that wait together while IF is clear come in
// by priority when STI lets them; handlers that chain through the saved
// vector reach the BIOS, which buffers the key.
TEST(Pcemu, InterruptsComeByPriorityAndChainToTheBios)
{
    pcemu::Config config;
    config.keys = {{0.01, "raw:1E"}};
    DosRun r("IRQORDER", config);
    ASSERT_EQ(r.pc.stop_reason(), pcemu::Stop::exited) << r.pc.error();
    EXPECT_EQ(r.pc.standard_output(), "TKa");
    EXPECT_EQ(r.pc.ivt(), r.pc.ivt_at_start());
    EXPECT_EQ(r.pc.bios_ticks(), 1);
}

TEST(Pcemu, KeyboardBufferAndShiftState)
{
    pcemu::Config config;
    config.keys = {{0.01, "raw:2A"}, {0.02, "a"}, {0.10, "raw:AA"}, {0.15, "b"}, {0.20, "capslock"}, {0.30, "c"}};
    DosRun r("KEYS", config);
    ASSERT_EQ(r.pc.stop_reason(), pcemu::Stop::exited) << r.pc.error();
    EXPECT_EQ(r.pc.standard_output(), std::string("A\x1E" "b\x30" "C\x2E" "\x40" "0 " " \x39"));
    bool leds = false;
    for (const pcemu::Event& e : r.pc.events())
        leds |= e.what == "leds 04";
    EXPECT_TRUE(leds) << "Caps Lock's light goes on through the keyboard controller";
    EXPECT_TRUE(r.pc.key_buffer().empty());
}

// The BIOS keyboard handler's special keys, pressed while RETRACE runs:
// each is recorded, and Ctrl-Break and Ctrl-C leave their words in the buffer.
TEST(Pcemu, SpecialKeysAreRecordedByTheBiosHandler)
{
    pcemu::Config config;
    const char* keys[] = {"ctrl-alt-del", "ctrl-break", "pause", "printscreen", "sysrq", "ctrl-c"};
    for (int i = 0; i < 6; ++i)
        config.keys.push_back({0.1 + 0.2 * i, keys[i]});
    DosRun r("RETRACE", config);
    ASSERT_EQ(r.pc.stop_reason(), pcemu::Stop::exited) << r.pc.error();
    std::vector<std::string> seen;
    for (const pcemu::Event& e : r.pc.events())
        seen.push_back(e.what);
    EXPECT_EQ(seen, std::vector<std::string>(keys, keys + 5));
    EXPECT_EQ(r.pc.key_buffer(), (std::vector<uint16_t>{0x0000, 0x2E03}));
}

TEST(Pcemu, MemoryArenaAndItsErrors)
{
    pcemu::Config config;
    config.memory_kb = 256;
    DosRun r("MCB", config);
    ASSERT_EQ(r.pc.stop_reason(), pcemu::Stop::exited) << r.pc.error();
    const std::string& out = r.pc.standard_output();
    ASSERT_EQ(out.size(), 6u * 3 + 2 * 2);
    auto word = [&](size_t at) { return uint16_t(uint8_t(out[at]) | uint8_t(out[at + 1]) << 8); };
    const int psp = r.pc.psp_segment(), top = 256 * 64;
    const int block = psp + 0x1000 + 1;
    EXPECT_EQ(out[0], '0');                    // 4Ah: shrink
    EXPECT_EQ(out[3], '0');                    // 48h: 100h paragraphs
    EXPECT_EQ(word(4), block);
    EXPECT_EQ(out[6], '1');                    // 48h: FFFFh paragraphs fails
    EXPECT_EQ(word(7), 8);                     // insufficient memory
    EXPECT_EQ(word(9), top - (block + 0x100) - 1);  // BX: the largest block
    EXPECT_EQ(out[11], '0');                   // 49h: freed
    EXPECT_EQ(out[14], '1');                   // 49h: not a block
    EXPECT_EQ(word(15), 9);                    // invalid memory block address
    EXPECT_EQ(out[17], '1');                   // 4Ah: grow past the top
    EXPECT_EQ(word(18), 8);
    EXPECT_EQ(word(20), top - psp);            // BX: all there is from the PSP up
}

TEST(Pcemu, TimerRunsAtTheProgrammedRate)
{
    DosRun r("PITRATE");
    ASSERT_EQ(r.pc.stop_reason(), pcemu::Stop::exited) << r.pc.error();
    EXPECT_NEAR(r.pc.seconds(), 1000 * 1193 / 1193182.0, 0.0005);
    EXPECT_TRUE(r.pc.pit_restored());
}

// 70 Hz in text mode, 60 Hz at 640x480.
TEST(Pcemu, RetraceAtTheModesRefreshRate)
{
    DosRun r("RETRACE");
    ASSERT_EQ(r.pc.stop_reason(), pcemu::Stop::exited) << r.pc.error();
    const std::vector<double>& t = r.pc.retraces();
    ASSERT_EQ(t.size(), 130u);
    for (size_t i = 1; i < 70; ++i)
        EXPECT_NEAR(t[i] - t[i - 1], 1 / 70.0, 1e-5) << i;
    for (size_t i = 71; i < 130; ++i)
        EXPECT_NEAR(t[i] - t[i - 1], 1 / 60.0, 1e-5) << i;
}

TEST(Pcemu, HltWaitsForTheNextInterrupt)
{
    DosRun r("HALT");
    ASSERT_EQ(r.pc.stop_reason(), pcemu::Stop::exited) << r.pc.error();
    EXPECT_EQ(r.pc.bios_ticks(), 18);
    EXPECT_NEAR(r.pc.seconds(), 18 * 65536 / 1193182.0, 0.001);
}

TEST(Pcemu, AServiceTheMachineLacksStopsTheRun)
{
    DosRun r("BADCALL");
    EXPECT_EQ(r.pc.stop_reason(), pcemu::Stop::error);
    EXPECT_NE(r.pc.error().find("INT 21h AH=3Dh"), std::string::npos) << r.pc.error();
}

TEST(Pcemu, SameRunSameCountsAndTimes)
{
    pcemu::Config config;
    config.keys = {{0.01, "raw:1E"}};
    config.log_ports = true;
    DosRun a("IRQORDER", config), b("IRQORDER", config);
    EXPECT_EQ(a.pc.instructions(), b.pc.instructions());
    ASSERT_EQ(a.pc.port_log().size(), b.pc.port_log().size());
    for (size_t i = 0; i < a.pc.port_log().size(); ++i)
        EXPECT_EQ(a.pc.port_log()[i].time, b.pc.port_log()[i].time);
}

// One routine of LOADER.EXE at a time: the start-up runs to show_main,
// then the test calls what it wants with cdecl arguments.
TEST(Pcemu, CallsRoutinesOfTheBinaryByName)
{
    pcemu::Config config;
    config.adapter = "vesa";
    pcemu::Pc pc(config);
    pc.load(loader_files::exe_path());
    ASSERT_EQ(pc.run_to("show_main"), pcemu::Stop::breakpoint) << pc.error();
    pc.call("detect_adapter");
    EXPECT_EQ(pc.read("svga_present"), 1u);
    pc.call("set_graphics_mode");
    ASSERT_EQ(pc.mode_sets().back().mode, 0x101);
    pc.set_reg(UC_X86_REG_EAX, 639);  // put_pixel takes x, y and colour in registers
    pc.set_reg(UC_X86_REG_EDX, 479);
    pc.set_reg(UC_X86_REG_ECX, 0x1234);
    pc.call("put_pixel");
    EXPECT_EQ(pc.frame().pixels[479 * 640 + 639], 0x34);
    EXPECT_EQ(pc.bank_switches().back().write_base, 4u << 16);
    pc.write("svga_present", 0);
    EXPECT_EQ(pc.read("svga_present"), 0u);
    EXPECT_EQ(pc.call("bios_keystroke_waiting"), 0u);
}

TEST(Pcemu, PlainVgaGetsTheFailureMessage)
{
    pcemu::Config config;
    config.adapter = "vga";
    pcemu::Pc pc(config);
    pc.load(loader_files::exe_path());
    pc.run();
    ASSERT_EQ(pc.stop_reason(), pcemu::Stop::exited) << pc.error();
    EXPECT_EQ(pc.exit_status(), 1);
    EXPECT_NE(pc.standard_output().find("VESA SUPER VGA"), std::string::npos);
    EXPECT_TRUE(pc.mode_sets().empty());
}

// Instructions by routine, from the symbol table's ranges.
TEST(Pcemu, CountsInstructionsByRoutine)
{
    pcemu::Config config;
    config.type_ahead = {"esc"};
    config.count_routines = true;
    pcemu::Pc pc(config);
    pc.load(loader_files::exe_path());
    pc.run();
    ASSERT_EQ(pc.exit_status(), 0) << pc.error();
    auto by_routine = pc.routine_instructions();
    uint64_t total = 0;
    for (const auto& [name, count] : by_routine)
        total += count;
    EXPECT_LE(total, pc.instructions());
    EXPECT_GT(by_routine["put_pixel"], 640u * 480u * 10);
    EXPECT_GT(by_routine["wait_retrace"], 0u);
}

// ---- the command line --------------------------------------------------------

struct Command {
    int status;
    std::string out, err;
};

Command pcemu_command(const std::string& args)
{
    const std::string out = LOADER_TESTS_DIR "/pcemu_cli.out", err = LOADER_TESTS_DIR "/pcemu_cli.err";
    int raw = std::system((LOADER_BUILD_DIR "/pcemu " + args + " >" + out + " 2>" + err).c_str());
    auto slurp = [](const std::string& path) {
        std::ifstream f(path);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

TEST(PcemuCommandLine, BadOptionsAndBadProgramsGetOneLineAndStatusTwo)
{
    const std::string exe = loader_files::exe_path();
    const std::string cut = LOADER_TESTS_DIR "/CUT.EXE";
    {
        std::ofstream f(cut, std::ios::binary);
        f << "MZ\x10\x00\x40\x00";  // claims 64 pages, has 6 bytes
    }
    for (const std::string& args : std::vector<std::string>{"--adapter nosuch " + exe, "--key 1.0 " + exe, "--key 1.0:nokey " + exe, "--sb 9999x " + exe,
          "--mem 1000 " + exe, "--frobnicate " + exe, "--max-seconds", "",
          LOADER_TESTS_DIR "/missing.exe", cut, LOADER_BUILD_DIR "/LOADER.sym"}) {
        Command c = pcemu_command(args);
        EXPECT_EQ(c.status, 2) << args;
        EXPECT_EQ(std::count(c.err.begin(), c.err.end(), '\n'), 1) << args << ": " << c.err;
    }
}

TEST(PcemuCommandLine, JsonSummaryOfAShow)
{
    Command c = pcemu_command("--json --sb none --esc-at 3 " + loader_files::exe_path());
    EXPECT_EQ(c.status, 0) << c.err;
    for (const char* field : {"\"exit_status\": 0", "\"stdout_hex\": \"\"", "\"bank_switches\": 5",
                              "\"vectors_restored\": true", "\"pit_restored\": true", "\"opl_writes\": 0"})
        EXPECT_NE(c.out.find(field), std::string::npos) << field << " in " << c.out;
    double seconds = 0;
    size_t at = c.out.find("\"emulated_seconds\": ");
    ASSERT_NE(at, std::string::npos);
    sscanf(c.out.c_str() + at, "\"emulated_seconds\": %lf", &seconds);
    EXPECT_GT(seconds, 3.0);
}

}  // namespace
