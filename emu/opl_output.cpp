// The OPL write log as text, and as sound: every write is handed to Nuked
// OPL at the sample where its emulated time falls, 44,100 samples a second.
// Nuked models an OPL3; as an OPL2 it must also honour the waveform select
// enable (register 01h bit 5), without which every operator plays a sine.
#include "sound_blaster.h"

#include <cstdio>
#include <memory>

extern "C" {
#include <adplug/nukedopl.h>
}

namespace pcemu {

namespace {

enum : uint32_t { WAV_RATE = 44100 };

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

enum : uint8_t { REG_TEST = 0x01, WAVEFORM_ENABLE = 0x20, REG_WAVEFORM = 0xE0, REG_WAVEFORM_END = 0xF5 };

// Feeds Nuked the registers an OPL2 would act on.
class Opl2Chip {
public:
    Opl2Chip() { OPL3_Reset(chip_.get(), WAV_RATE); }

    void write(uint8_t reg, uint8_t value)
    {
        regs_[reg] = value;
        if (reg >= REG_WAVEFORM && reg <= REG_WAVEFORM_END)
            OPL3_WriteReg(chip_.get(), reg, waveform_enabled() ? value : 0);
        else if (reg == REG_TEST)
            for (int r = REG_WAVEFORM; r <= REG_WAVEFORM_END; ++r)
                OPL3_WriteReg(chip_.get(), uint16_t(r), waveform_enabled() ? regs_[r] : 0);
        else
            OPL3_WriteReg(chip_.get(), reg, value);
    }

    int16_t sample()
    {
        Bit16s frame[2];
        OPL3_GenerateResampled(chip_.get(), frame);
        return frame[0];
    }

private:
    bool waveform_enabled() const { return regs_[REG_TEST] & WAVEFORM_ENABLE; }

    std::unique_ptr<opl3_chip> chip_ = std::make_unique<opl3_chip>();
    uint8_t regs_[256] = {};
};

uint64_t sample_at(uint64_t time_ns) { return time_ns * WAV_RATE / 1'000'000'000; }

void put16(FILE* f, uint16_t v) { std::fwrite(&v, 2, 1, f); }  // x86 hosts: little-endian
void put32(FILE* f, uint32_t v) { std::fwrite(&v, 4, 1, f); }

void put_wav_header(FILE* f, uint32_t samples)
{
    const uint32_t data_bytes = samples * 2;
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + data_bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);  // PCM
    put16(f, 1);  // mono
    put32(f, WAV_RATE);
    put32(f, WAV_RATE * 2);
    put16(f, 2);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, data_bytes);
}

}  // namespace

bool write_opl_log(const std::string& path, const std::vector<OplWrite>& log)
{
    File f(std::fopen(path.c_str(), "w"));
    if (!f)
        return false;
    for (const OplWrite& w : log)
        std::fprintf(f.get(), "%llu.%06llu %02X %02X\n", (unsigned long long)(w.time_ns / 1'000'000'000),
                     (unsigned long long)(w.time_ns / 1000 % 1'000'000), w.reg, w.value);
    return std::ferror(f.get()) == 0;
}

bool write_opl_wav(const std::string& path, const std::vector<OplWrite>& log, uint64_t end_ns)
{
    File f(std::fopen(path.c_str(), "wb"));
    if (!f)
        return false;
    const uint64_t total = sample_at(end_ns);
    put_wav_header(f.get(), uint32_t(total));

    Opl2Chip chip;
    auto next = log.begin();
    for (uint64_t sample = 0; sample < total; ++sample) {
        for (; next != log.end() && sample_at(next->time_ns) <= sample; ++next)
            chip.write(next->reg, next->value);
        put16(f.get(), uint16_t(chip.sample()));
    }
    return std::ferror(f.get()) == 0;
}

}  // namespace pcemu
