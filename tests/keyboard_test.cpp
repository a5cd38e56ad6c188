// The Esc-only keyboard filter of LOADER.EXE on pcemu: key events at set
// emulated times in every phase of the show (drawing from 0.01 s for well
// over a second, then the wait until Esc, the 2.17 s fade, the 0.31 s slide
// of the closing screen), and the handler's two paths on a small
// interrupted loop.
#include <gtest/gtest.h>

#include <random>

#include "keys.h"
#include "loader_files.h"
#include "machine.h"
#include "pcemu.h"
#include "sound_blaster.h"

namespace {

constexpr uint16_t ESC = 0x011B;
constexpr uint32_t SHIFT_FLAGS = 0x417, SHIFT_FLAGS2 = 0x418, BREAK_FLAG = 0x471, KBD_LEDS = 0x497;

struct Show {
    explicit Show(const pcemu::Config& config) : pc(config)
    {
        pc.load(loader_files::exe_path());
        EXPECT_EQ(pc.run_to("fade_out"), pcemu::Stop::breakpoint) << pc.error();
        fade_at = pc.seconds();
        EXPECT_EQ(pc.run(), pcemu::Stop::exited) << pc.error();
    }
    // The whole picture was on the screen when the wait began.
    bool picture_drawn() const { return pc.first_wait_frame().pixels == loader_files::embedded_picture(); }
    size_t events(const std::string& what) const
    {
        size_t n = 0;
        for (const pcemu::Event& e : pc.events())
            n += e.what == what;
        return n;
    }
    pcemu::Pc pc;
    double fade_at = 0;
};

// Every key but Esc, with its prefixes, combinations and break codes. They
// are pressed together at one instant; the keyboard sends their bytes 1 ms
// apart and the break codes 50 ms later.
const std::vector<std::string> other_keys = {
    "raw:81", "a",         "enter",     "space",        "7",          "raw:E0",      "raw:E1",
    "lshift", "rshift",    "lctrl",     "lalt",         "capslock",   "numlock",     "raw:46",
    "raw:E0,1D", "raw:E0,38", "raw:E0,53", "ctrl-alt-del", "ctrl-break", "ctrl-c", "pause",
    "printscreen", "sysrq",
};

void add_keys(pcemu::Config& c, double at, const std::vector<std::string>& keys)
{
    for (const std::string& k : keys)
        c.keys.push_back({at, k});
}

// Other keys while the picture is drawn, during the wait, the fade and the
// closing slide; Esc at 6 s, held so that it repeats three times, then
// released. Only the four Esc make codes reach the BIOS: four keystrokes,
// no shift or lock state, no lights, no break, reboot, pause or print.
TEST(KeyFilter, OnlyEscMakeCodesReachTheBiosInEveryPhase)
{
    pcemu::Config c;
    for (double at : {0.3, 4.0, 7.0, 8.25})  // drawing, waiting, fade, closing
        add_keys(c, at, other_keys);
    for (double at : {6.0, 6.5, 6.53, 6.56})
        c.keys.push_back({at, "raw:01"});
    c.keys.push_back({6.6, "raw:81"});
    Show s(c);

    EXPECT_EQ(s.pc.exit_status(), 0);
    EXPECT_GT(s.pc.first_wait_frame().time, 0.4) << "the drawing's keys came after it";
    EXPECT_LT(s.pc.first_wait_frame().time, 4.0) << "the wait's keys came during the drawing";
    EXPECT_NEAR(s.fade_at, 6.0, 0.001) << "the wait did not end on the first Esc";
    EXPECT_TRUE(s.picture_drawn());
    EXPECT_EQ(s.pc.key_buffer(), std::vector<uint16_t>(4, ESC));
    EXPECT_EQ(s.pc.peek8(SHIFT_FLAGS), 0);
    EXPECT_EQ(s.pc.peek8(SHIFT_FLAGS2), 0);
    EXPECT_EQ(s.pc.peek8(BREAK_FLAG), 0);
    EXPECT_EQ(s.pc.peek8(KBD_LEDS) & 7, 0);
    EXPECT_EQ(s.pc.machine().kbc().leds(), 0);
    for (const char* what : {"ctrl-alt-del", "ctrl-break", "pause", "printscreen", "sysrq", "leds 01", "leds 02",
                             "leds 04", "buffer-full"})
        EXPECT_EQ(s.events(what), 0u) << what;
    // Each byte but the Esc make codes was acknowledged by the filter.
    size_t bytes = 0;
    for (const pcemu::KeyPress& k : c.keys)
        if (k.key != "raw:01") {
            auto b = pcemu::key_bytes(k.key);
            bytes += b->press.size() + b->release.size();
        }
    EXPECT_EQ(s.events("kbd-ack"), bytes);
}

// Esc pressed while the picture is drawn: the drawing goes on to the end and
// the wait ends at its first check.
TEST(KeyFilter, EscDuringTheDrawingEndsTheWaitAtOnce)
{
    pcemu::Config c;
    c.keys = {{0.3, "esc"}};
    Show s(c);
    EXPECT_TRUE(s.picture_drawn());
    EXPECT_EQ(s.pc.service_calls().at("16/01"), 1u);
    EXPECT_EQ(s.pc.key_buffer(), std::vector<uint16_t>{ESC});
}

// Left Shift goes down before the filter is in and comes up while it is:
// the BIOS still counts it as held. Ctrl goes down while the filter is in:
// the BIOS never counts it.
TEST(KeyFilter, ModifiersKeepTheStateTheyHadWhenTheFilterWentIn)
{
    pcemu::Config c;
    c.keys = {{0.0, "raw:2A"}, {1.0, "raw:AA"}, {1.5, "raw:1D"}, {1.6, "raw:38"}, {5.0, "esc"}};
    Show s(c);
    EXPECT_EQ(s.pc.peek8(SHIFT_FLAGS), 0x02);
    EXPECT_EQ(s.pc.peek8(SHIFT_FLAGS2), 0);
}

struct Storm {
    const char* name;
    std::vector<std::string> type_ahead;
    std::vector<std::pair<double, double>> spans;  // seconds: storm from, to
    double esc_at;
};

// Thousands of random bytes (all but 01h) every 2 ms, with the music on:
// none ends the show or reaches the BIOS, each is acknowledged, and the show
// ends on the first Esc after them. What was typed ahead before the start
// and the Esc are in the buffer at exit.
TEST(KeyFilter, AStormOfScanCodesEndsNothingAndLosesNothing)
{
    const Storm storms[] = {
        {"through drawing, wait and fade", {}, {{0.5, 6.5}, {7.2, 9.0}}, 7.0},
        {"typed ahead: through drawing and fade", {"x", "y"}, {{0.3, 3.5}}, 3.6},
    };
    for (const Storm& storm : storms) {
        SCOPED_TRACE(storm.name);
        pcemu::Config c;
        c.sound_blaster = 0x220;
        c.type_ahead = storm.type_ahead;
        std::mt19937 random(1987);
        std::uniform_int_distribution<int> byte(2, 256);  // 256 stands for 00h
        size_t bytes = 0;
        for (auto [from, to] : storm.spans)
            for (double at = from; at < to; at += 0.002, ++bytes) {
                char raw[8];
                snprintf(raw, sizeof raw, "raw:%02X", byte(random) & 0xFF);
                c.keys.push_back({at, raw});
            }
        c.keys.push_back({storm.esc_at, "esc"});
        Show s(c);

        EXPECT_GT(bytes, 1000u);
        EXPECT_EQ(s.pc.exit_status(), 0);
        EXPECT_LT(s.pc.first_wait_frame().time, storm.spans[0].second) << "the storm ended with the drawing";
        EXPECT_TRUE(s.picture_drawn());
        std::vector<uint16_t> expected;
        for (const std::string& k : storm.type_ahead)
            expected.push_back(*pcemu::key_word(k));
        // The wait ends on Esc, or at once on what was typed ahead.
        EXPECT_NEAR(s.fade_at, storm.type_ahead.empty() ? storm.esc_at : s.pc.first_wait_frame().time, 0.001);
        expected.push_back(ESC);
        EXPECT_EQ(s.pc.key_buffer(), expected);
        EXPECT_EQ(s.events("kbd-ack"), bytes + 1) << "the storm's bytes and Esc's break code";
        EXPECT_EQ(s.pc.machine().kbc().next_event(), pcemu::NO_EVENT) << "bytes left undelivered";
        EXPECT_EQ(s.pc.peek8(SHIFT_FLAGS), 0);
        EXPECT_EQ(s.pc.peek8(BREAK_FLAG), 0);
        EXPECT_EQ(s.pc.ivt()[9], s.pc.ivt_at_start()[9]);
        // The song went on through it: FM writes in every half second up to the fade.
        std::vector<bool> heard(size_t(s.fade_at * 2), false);
        for (const pcemu::OplWrite& w : s.pc.machine().sound_blaster()->opl()->log())
            if (w.time_ns < uint64_t(heard.size()) * 500000000)
                heard[w.time_ns / 500000000] = true;
        EXPECT_EQ(std::count(heard.begin(), heard.end(), false), 0);
    }
}

// Vector 9 goes back to what it was, silent and with the FM driver, which
// hooks it in front of the filter and unhooks itself first: the filter
// finds its own address there when it comes out.
TEST(KeyFilter, VectorNineIsGivenBackAsItWasFound)
{
    for (bool music : {false, true}) {
        SCOPED_TRACE(music ? "music" : "silent");
        pcemu::Config c;
        if (music)
            c.sound_blaster = 0x220;
        c.type_ahead = {"esc"};
        pcemu::Pc pc(c);
        pc.load(loader_files::exe_path());
        ASSERT_EQ(pc.run_to("remove_key_filter"), pcemu::Stop::breakpoint) << pc.error();
        const uint32_t filter = uint32_t(pc.load_segment()) << 16 | pc.symbol("key_filter_isr")->address;
        EXPECT_EQ(pc.ivt()[9], filter);
        ASSERT_EQ(pc.run(), pcemu::Stop::exited) << pc.error();
        EXPECT_EQ(pc.ivt()[9], pc.ivt_at_start()[9]);
        EXPECT_EQ(pc.read("saved_key_vector"), pc.ivt_at_start()[9]);
    }
}

// ---- the handler's two paths ------------------------------------------------

// Registers of the interrupted code, 32-bit halves and segments included.
const std::vector<std::pair<int, uint32_t>> loop_registers = {
    {UC_X86_REG_EAX, 0x8A7B6C5D}, {UC_X86_REG_EBX, 0x12345678}, {UC_X86_REG_ECX, 0x9ABCDEF0},
    {UC_X86_REG_EDX, 0x0F1E2D3C}, {UC_X86_REG_ESI, 0x4B5A6978}, {UC_X86_REG_EDI, 0x8796A5B4},
    {UC_X86_REG_EBP, 0xC3D2E1F0}, {UC_X86_REG_DS, 0x1357},      {UC_X86_REG_ES, 0x2468},
    {UC_X86_REG_FS, 0x3579},      {UC_X86_REG_GS, 0x468A},      {UC_X86_REG_SS, 0x8000},
    {UC_X86_REG_ESP, 0x5A5A0FF0},
};
const int all_registers[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI,
                             UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_DS,  UC_X86_REG_ES,
                             UC_X86_REG_FS,  UC_X86_REG_GS,  UC_X86_REG_SS,  UC_X86_REG_EFLAGS};
constexpr uint32_t LOOP = 0x90000, STACK = 0x80000, STACK_TOP = 0x0FF0;

std::map<std::string, uint32_t> registers(pcemu::Pc& pc)
{
    static const char* names[] = {"eax", "ebx", "ecx", "edx", "esi", "edi", "ebp",
                                  "esp", "ds",  "es",  "fs",  "gs",  "ss",  "eflags"};
    std::map<std::string, uint32_t> r;
    for (size_t i = 0; i < std::size(all_registers); ++i)
        r[names[i]] = pc.reg(all_registers[i]);
    return r;
}

// The filter in place, the CPU in `jmp $` at 9000:0000 with the registers
// above and `flags`, and one byte from the keyboard on its way.
struct Interrupted {
    Interrupted(uint8_t byte, uint32_t flags) : pc(configured())
    {
        pc.load(loader_files::exe_path());
        EXPECT_EQ(pc.run_to("show_main"), pcemu::Stop::breakpoint) << pc.error();
        pc.call("install_key_filter");
        pc.machine().port_out(0x21, 1, 0xFD);  // only the keyboard's IRQ 1 open: nothing else on the stack
        pc.poke16(LOOP, 0xFEEB);
        for (uint32_t a = STACK; a < STACK + 0x1000; ++a)
            pc.poke8(a, 0xCC);
        for (auto [n, v] : loop_registers)
            pc.set_reg(n, v);
        pc.set_reg(UC_X86_REG_EFLAGS, flags);
        pc.set_reg(UC_X86_REG_CS, LOOP >> 4);
        pc.set_reg(UC_X86_REG_EIP, 0);
        before = registers(pc);
        pcemu::Machine& m = pc.machine();
        m.kbc().script(m.now() + m.at_seconds(0.001), byte);
        filter_entry = run_to_linear(pc.linear("key_filter_isr"));
        first_access = pc.port_log().size();  // the filter's read of port 60h comes next
    }
    static pcemu::Config configured()
    {
        pcemu::Config c;
        c.log_ports = true;
        return c;
    }
    std::map<std::string, uint32_t> run_to_linear(uint32_t linear)
    {
        pc.machine().watch(linear, "stop", true);
        EXPECT_EQ(pc.machine().run(), pcemu::Stop::breakpoint) << pc.error();
        pc.machine().unbreak_all();
        return registers(pc);
    }
    // Below the interrupt frame (FLAGS, CS, IP) and the one word the filter
    // pushes, the stack still holds the fill.
    bool stack_beyond_frame_untouched() const
    {
        const std::vector<uint8_t> stack = pc.memory(STACK, 0x1000);
        return std::all_of(stack.begin(), stack.begin() + STACK_TOP - 8, [](uint8_t b) { return b == 0xCC; });
    }

    pcemu::Pc pc;
    std::map<std::string, uint32_t> before, filter_entry;
    size_t first_access = 0;
};

const uint32_t flag_sets[] = {
    0x0202,  // IF alone
    0x0ED7,  // IF with CF, PF, AF, ZF, SF, DF and OF
};

// Esc's make code: at the saved handler's entry (the BIOS's) everything is as
// it was at the filter's entry, interrupts still off. Back in the loop the
// registers, flags and stack are as they were, and the BIOS has the key.
TEST(KeyFilterIsr, HandsEscOnWithEverythingAsItCame)
{
    for (uint32_t flags : flag_sets) {
        SCOPED_TRACE(flags);
        Interrupted run(0x01, flags);
        EXPECT_EQ(run.filter_entry.at("eflags"), flags & ~0x0300u);
        EXPECT_EQ(run.filter_entry.at("esp"), 0x5A5A0FF0u - 6);
        const uint32_t bios = run.pc.ivt_at_start()[9];
        std::map<std::string, uint32_t> handler = run.run_to_linear((bios >> 16) * 16 + (bios & 0xFFFF));
        EXPECT_EQ(handler, run.filter_entry);

        std::map<std::string, uint32_t> after = run.run_to_linear(LOOP);
        EXPECT_EQ(after, run.before);
        EXPECT_EQ(run.pc.key_buffer(), std::vector<uint16_t>{ESC});
        EXPECT_TRUE(run.stack_beyond_frame_untouched())
            << "more than the interrupt frame and one word of the stack used";

        // The filter reads port 60h once; the BIOS reads it again and sends the EOI.
        const auto& log = run.pc.port_log();
        ASSERT_EQ(log.size() - run.first_access, 3u);
        EXPECT_EQ(log[run.first_access].port, 0x60);
        EXPECT_EQ(log[run.first_access].value, 0x01u);
        EXPECT_FALSE(log[run.first_access].interrupts_enabled);
        EXPECT_EQ(log[run.first_access + 1].port, 0x60);
    }
}

// Any other byte: port 60h once, the bit-7 pulse on port 61h (the value read
// with bit 7 set, then the value read), EOI 20h to port 20h, IRET; all with
// interrupts off, and the loop finds everything as it was.
TEST(KeyFilterIsr, DropsOtherBytesWithAnAcknowledgeAndAnEoi)
{
    for (uint8_t byte : {0x1E, 0x81, 0xE0, 0x00})
        for (uint32_t flags : flag_sets) {
            SCOPED_TRACE(testing::Message() << "byte " << int(byte) << ", flags " << flags);
            Interrupted run(byte, flags);
            std::map<std::string, uint32_t> after = run.run_to_linear(LOOP);
            EXPECT_EQ(after, run.before);
            EXPECT_TRUE(run.pc.key_buffer().empty());
            EXPECT_TRUE(run.stack_beyond_frame_untouched())
                << "more than the interrupt frame and one word of the stack used";

            const auto& log = run.pc.port_log();
            ASSERT_EQ(log.size() - run.first_access, 5u);
            const pcemu::PortAccess* a = &log[run.first_access];
            EXPECT_TRUE(a[0].port == 0x60 && !a[0].write && a[0].value == byte);
            EXPECT_TRUE(a[1].port == 0x61 && !a[1].write);
            EXPECT_TRUE(a[2].port == 0x61 && a[2].write && a[2].value == (a[1].value | 0x80));
            EXPECT_TRUE(a[3].port == 0x61 && a[3].write && a[3].value == a[1].value);
            EXPECT_TRUE(a[4].port == 0x20 && a[4].write && a[4].value == 0x20);
            for (int i = 0; i < 5; ++i)
                EXPECT_FALSE(a[i].interrupts_enabled) << "access " << i;
            EXPECT_EQ(run.pc.machine().pic().isr(), 0) << "the request is still in service";
        }
}

}  // namespace
