// LOADER.EXE on pcemu with a Sound Blaster at 220h, for the music tests:
// the show with its own song and driver, or with a song or a driver image
// of the test's written over the carried ones before the run; the changes of
// music_status as they happen; the chip's write log.
#pragma once

#include <unicorn/unicorn.h>

#include <memory>
#include <string>
#include <vector>

#include "loader_files.h"
#include "machine.h"
#include "pcemu.h"
#include "sound_blaster.h"

namespace fm_show {

struct StatusWrite {
    double time;
    uint8_t value;
};

struct Options {
    std::vector<uint8_t> song;    // empty: the carried song
    std::vector<uint8_t> driver;  // empty: the carried driver
    double esc_at = 0;            // 0: Esc typed ahead, the show ends after drawing
    unsigned memory_kb = 640;
};

class Show {
public:
    explicit Show(const Options& o)
    {
        pcemu::Config c;
        c.sound_blaster = 0x220;
        c.memory_kb = o.memory_kb;
        if (o.esc_at > 0)
            c.keys = {{o.esc_at, "esc"}};
        else
            c.type_ahead = {"esc"};
        c.max_seconds = o.esc_at + 60;
        pc = std::make_unique<pcemu::Pc>(c);
        pc->load(loader_files::exe_path());
        write_over("song_data", o.song);
        write_over("fm_driver_image", o.driver);
        const uint32_t status = pc->linear("music_status");
        uc_hook h;
        uc_hook_add(pc->machine().uc(), &h, UC_HOOK_MEM_WRITE, (void*)on_status_write, this, status, status);
    }

    pcemu::Stop run() { return pc->run(); }

    const std::vector<pcemu::OplWrite>& opl_log() { return pc->machine().sound_blaster()->opl()->log(); }
    const std::array<uint8_t, 256>& opl_registers() { return pc->machine().sound_blaster()->opl()->registers(); }

    // The driver block: fm_driver_entry's segment (0 when there is none).
    uint16_t driver_segment() const { return uint16_t(pc->read("fm_driver_entry", 4) >> 16); }

    std::unique_ptr<pcemu::Pc> pc;
    std::vector<StatusWrite> status_writes;  // each change of the byte

private:
    void write_over(const std::string& item, const std::vector<uint8_t>& bytes)
    {
        const uint32_t at = pc->linear(item);
        for (size_t i = 0; i < bytes.size(); ++i)
            pc->poke8(uint32_t(at + i), bytes[i]);
    }

    static void on_status_write(uc_engine*, uc_mem_type, uint64_t, int, int64_t value, void* user)
    {
        Show* s = static_cast<Show*>(user);
        const uint8_t before = s->status_writes.empty() ? 0 : s->status_writes.back().value;
        if (uint8_t(value) != before)
            s->status_writes.push_back({s->pc->seconds(), uint8_t(value)});
    }
};

// PIT channel 0 at the carried song's clock: 1,193,180 / 12,428 ticks a second.
constexpr double SONG_TICK = 12428.0 / 1193180.0;

}  // namespace fm_show
