// LOADER.EXE on pcemu with one adapter model, stopped at show_main with the
// port log on, so that the SVGA routines can be called one by one and their
// port accesses read back as text ("out 3CE 050F", "in 3CF 00").
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "loader_files.h"
#include "machine.h"
#include "pcemu.h"

struct SvgaPc {
    std::unique_ptr<pcemu::Pc> pc;
    size_t mark = 0;  // port log entries before the last call

    explicit SvgaPc(const std::string& adapter)
    {
        pcemu::Config config;
        config.adapter = adapter;
        config.log_ports = true;
        pc = std::make_unique<pcemu::Pc>(config);
        pc->load(loader_files::exe_path());
        pc->run_to("show_main");
    }

    uint32_t call(const std::string& routine, const std::vector<uint32_t>& args = {})
    {
        mark = pc->port_log().size();
        return pc->call(routine, args);
    }

    // put_pixel takes x, y and colour in AX, DX and CX; the upper halves of
    // EAX, EDX and ECX hold garbage, which it must not read.
    uint32_t put_pixel(int16_t x, int16_t y, uint16_t colour)
    {
        pc->set_reg(UC_X86_REG_EAX, 0xDEAD0000u | uint16_t(x));
        pc->set_reg(UC_X86_REG_EDX, 0xBEEF0000u | uint16_t(y));
        pc->set_reg(UC_X86_REG_ECX, 0xF00D0000u | colour);
        return call("put_pixel");
    }

    // The adapter record's fields by their offset.
    enum Field : uint32_t {
        bank_routine = 0, current_bank = 4, adapter_found = 6, is_tseng = 8, is_et4000 = 10,
        is_paradise = 12, is_trident = 14, is_vesa = 16, screen_width = 18, screen_height = 20,
    };
    uint32_t field(Field f) const
    {
        const uint32_t at = pc->linear("adapter") + f;
        return f == bank_routine ? uint32_t(pc->peek16(at) | pc->peek16(at + 2) << 16) : pc->peek16(at);
    }
    uint32_t routine(const std::string& name) const { return pc->symbol(name)->address; }

    // The accesses since the last call.
    std::vector<pcemu::PortAccess> accesses() const
    {
        const auto& log = pc->port_log();
        return std::vector<pcemu::PortAccess>(log.begin() + long(mark), log.end());
    }
    std::vector<std::string> access_text() const
    {
        std::vector<std::string> text;
        for (const pcemu::PortAccess& a : accesses()) {
            char line[32];
            std::snprintf(line, sizeof line, "%s %03X %0*X", a.write ? "out" : "in", a.port, a.width * 2, a.value);
            text.push_back(line);
        }
        return text;
    }

    std::vector<uint8_t>& video_memory() { return pc->machine().vga().memory(); }
    size_t bank_switches() const { return pc->bank_switches().size(); }
    uint32_t window_base() { return pc->machine().vga().adapter().bank_base(true); }
};
