// pcemu [options] EXE: runs a DOS program on the instrumented PC.
//
//   --adapter NAME       vga, vesa or a chipset model (default vesa)
//   --sb PORT|none       the Sound Blaster's base port (default 220)
//   --type-ahead KEY     a key in the BIOS buffer before the start (repeatable)
//   --key TIME:KEY       a key pressed at an emulated second (repeatable)
//   --esc-at SECONDS     Esc pressed then
//   --max-seconds N      stop after N emulated seconds
//   --mem KB             conventional memory (64..640)
//   --frame-png FILE     the frame at the first keystroke check in graphics
//   --text-png FILE      the text page at exit, drawn
//   --text-bin FILE      the text page at exit, 4000 bytes
//   --port-log FILE      every port access
//   --opl-log FILE       every OPL register write: seconds, register, value
//   --wav FILE           the OPL writes played through Nuked OPL, 44.1 kHz mono
//   --json               a summary on standard output
//
// Bad options and programs that cannot be loaded: one line on standard
// error and status 2. Otherwise the program's exit status, or 3 when the
// run ended otherwise (an error, the time limit).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "keys.h"
#include "machine.h"
#include "pcemu.h"
#include "pictures.h"
#include "sound_blaster.h"

namespace {

[[noreturn]] void fail(const std::string& message)
{
    fprintf(stderr, "pcemu: %s\n", message.c_str());
    exit(2);
}

double number(const std::string& option, const std::string& text)
{
    char* end = nullptr;
    double v = strtod(text.c_str(), &end);
    if (text.empty() || *end || v < 0)
        fail(option + ": not a number: " + text);
    return v;
}

struct Options {
    pcemu::Config config;
    std::string exe, frame_png, text_png, text_bin, port_log, opl_log, wav;
    bool json = false;
};

Options parse(int argc, char** argv)
{
    Options o;
    o.config.sound_blaster = 0x220;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--adapter") {
            o.config.adapter = value();
            if (!pcemu::make_adapter(o.config.adapter))
                fail("unknown adapter: " + o.config.adapter);
        } else if (arg == "--sb") {
            std::string v = value();
            std::optional<pcemu::SoundBlasterConfig> sb = pcemu::parse_sb_option(v);
            if (!sb)
                fail("--sb: not a port: " + v);
            o.config.sound_blaster = *sb;
        } else if (arg == "--type-ahead") {
            std::string key = value();
            if (!pcemu::key_word(key))
                fail("--type-ahead: not a key: " + key);
            o.config.type_ahead.push_back(key);
        } else if (arg == "--key") {
            std::string v = value();
            size_t colon = v.find(':');
            if (colon == std::string::npos)
                fail("--key wants TIME:KEY, not " + v);
            std::string key = v.substr(colon + 1);
            if (!pcemu::key_bytes(key))
                fail("--key: not a key: " + key);
            o.config.keys.push_back({number("--key", v.substr(0, colon)), key});
        } else if (arg == "--esc-at") {
            o.config.keys.push_back({number(arg, value()), "esc"});
        } else if (arg == "--max-seconds") {
            o.config.max_seconds = number(arg, value());
        } else if (arg == "--mem") {
            double kb = number(arg, value());
            if (kb < 64 || kb > 640 || kb != unsigned(kb))
                fail("--mem: 64 to 640 KB");
            o.config.memory_kb = unsigned(kb);
        } else if (arg == "--frame-png") {
            o.frame_png = value();
        } else if (arg == "--text-png") {
            o.text_png = value();
        } else if (arg == "--text-bin") {
            o.text_bin = value();
        } else if (arg == "--port-log") {
            o.port_log = value();
            o.config.log_ports = true;
        } else if (arg == "--opl-log") {
            o.opl_log = value();
        } else if (arg == "--wav") {
            o.wav = value();
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg.rfind("--", 0) == 0 || !o.exe.empty()) {
            fail("unknown option " + arg);
        } else {
            o.exe = arg;
        }
    }
    if (o.exe.empty())
        fail("no program given: pcemu [options] EXE");
    return o;
}

const char* stop_name(pcemu::Stop s)
{
    switch (s) {
    case pcemu::Stop::exited:
        return "exited";
    case pcemu::Stop::time_limit:
        return "time_limit";
    case pcemu::Stop::error:
        return "error";
    case pcemu::Stop::breakpoint:
        return "breakpoint";
    default:
        return "returned";
    }
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f)
        fail("cannot write " + path);
}

void write_port_log(const std::string& path, const std::vector<pcemu::PortAccess>& log)
{
    FILE* f = fopen(path.c_str(), "w");
    if (!f)
        fail("cannot write " + path);
    for (const pcemu::PortAccess& a : log)
        fprintf(f, "%.6f %s %04X %u %0*X IF=%d\n", a.time, a.write ? "out" : "in", a.port, a.width,
                a.width * 2, a.value, a.interrupts_enabled);
    fclose(f);
}

std::string hex(const std::string& bytes)
{
    std::string out;
    char two[3];
    for (unsigned char c : bytes)
        snprintf(two, sizeof two, "%02x", c), out += two;
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o = parse(argc, argv);
    try {
        pcemu::Pc pc(o.config);
        pc.load(o.exe);
        pcemu::Stop stop = pc.run();
        if (!o.text_bin.empty())
            write_bytes(o.text_bin, pc.text_page());
        if (!o.text_png.empty() && !pcemu::write_png(o.text_png, pcemu::text_picture(pc.text_page(), pc.dac())))
            fail("cannot write " + o.text_png);
        if (!o.frame_png.empty()) {
            if (pc.first_wait_frame().pixels.empty())
                fail("no frame: the program never checked for a key in a graphics mode");
            if (!pcemu::write_png(o.frame_png, pcemu::frame_picture(pc.first_wait_frame())))
                fail("cannot write " + o.frame_png);
        }
        if (!o.port_log.empty())
            write_port_log(o.port_log, pc.port_log());
        const std::vector<pcemu::OplWrite> no_writes;
        const std::vector<pcemu::OplWrite>& opl_log = pc.opl() ? pc.opl()->log() : no_writes;
        if (!o.opl_log.empty() && !pcemu::write_opl_log(o.opl_log, opl_log))
            fail("cannot write " + o.opl_log);
        if (!o.wav.empty() && !pcemu::write_opl_wav(o.wav, opl_log, uint64_t(pc.seconds() * 1e9)))
            fail("cannot write " + o.wav);
        if (o.json) {
            const uint64_t opl_writes = opl_log.size();
            // Bank switches from the first graphics mode on: the drawing's, not the probes'.
            double graphics_from = -1;
            for (const pcemu::ModeSet& m : pc.mode_sets())
                if (m.graphics && graphics_from < 0)
                    graphics_from = m.time;
            size_t switches = 0;
            for (const pcemu::BankSwitch& b : pc.bank_switches())
                switches += graphics_from >= 0 && b.time >= graphics_from;
            printf("{\"stop\": \"%s\", \"error\": \"%s\", \"exit_status\": %d, \"stdout_hex\": \"%s\", "
                   "\"emulated_seconds\": %.6f, \"instructions\": %llu, \"bank_switches\": %zu, "
                   "\"vectors_restored\": %s, \"pit_restored\": %s, \"bios_ticks\": %u, "
                   "\"bios_ticks_expected\": %llu, \"opl_writes\": %llu}\n",
                   stop_name(stop), pc.error().c_str(), pc.exit_status(), hex(pc.standard_output()).c_str(),
                   pc.seconds(), (unsigned long long)pc.instructions(), switches,
                   pc.ivt() == pc.ivt_at_start() ? "true" : "false", pc.pit_restored() ? "true" : "false",
                   pc.bios_ticks(), (unsigned long long)pc.bios_ticks_expected(),
                   (unsigned long long)opl_writes);
        } else {
            fwrite(pc.standard_output().data(), 1, pc.standard_output().size(), stdout);
            if (stop == pcemu::Stop::error)
                fprintf(stderr, "pcemu: %s\n", pc.error().c_str());
            else if (stop == pcemu::Stop::time_limit)
                fprintf(stderr, "pcemu: stopped at the limit of %g emulated seconds\n", o.config.max_seconds);
        }
        return stop == pcemu::Stop::exited ? pc.exit_status() : 3;
    } catch (const std::exception& e) {
        fail(e.what());
    }
}
